/*
 * Runs the sign-in scene's checks and requests. Form validation answers at once, while sign-in and
 * the reset code each lock the window and send through NetworkService. In a completion they
 * unlock, store what the answer yields and tell the output. The stored sign-in response,
 * forgotten-password flow and e-mail are what the router reads afterwards. Device-token
 * registration reports to no one and only marks the token registered in MVDataHandler on success.
 */
#include "scenes/SignIn/SignInInteractor.h"

#include "core/AppValidator.h"
#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "core/PasswordResetResponse.h"
#include "kit/ActivityIndicator.h"
#include "kit/StringHelpers.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/SupportApiRequestBuilder.h"
#include "scenes/SignIn/QDTNDeviceTokenResponse.h"
#include "scenes/SignIn/SignInLogging.h"

// The category the push-token warnings below are logged under.
Q_LOGGING_CATEGORY(lcSignIn, "zuvel.scenes.signin")

namespace {

// The server answers 4001 when the account's phone number is not verified
// yet; for sign-in and the reset code that is no failure.
constexpr int accountNotVerifiedCode = 4001;

} // namespace

// Only records the flow; nothing is sent.
void SignInInteractor::viewDidLoad(ForgotPasswordFlow forgotPassFlow)
{
    m_forgotPasswordFlow = forgotPassFlow;
}

SignIn::Credential::Response SignInInteractor::createValidateResponse(const SignIn::Credential::Request &request) const
{
    // An absent entry counts as empty.
    const QString email = request.email.value_or(QString());
    const QString password = request.password.value_or(QString());

    // The checks run in order and the first to fail decides. An empty e-mail with an empty
    // password gives EmailEmpty, and a well-formed e-mail with a seven-character password gives
    // PasswordLength before the password's content is checked.
    if (email.isEmpty())
        return SignIn::Credential::Response(SignInCredentialValidationResult::EmailEmpty);
    if (!StringHelpers::isEmail(email))
        return SignIn::Credential::Response(SignInCredentialValidationResult::InvaildEmail);
    if (password.isEmpty())
        return SignIn::Credential::Response(SignInCredentialValidationResult::PasswordEmpty);
    if (StringHelpers::length(password) < 8)
        return SignIn::Credential::Response(SignInCredentialValidationResult::PasswordLength);
    if (!AppValidator::shared().checkIsValidPassword(password))
        return SignIn::Credential::Response(SignInCredentialValidationResult::PasswordAlphaNumeric);
    return SignIn::Credential::Response(SignInCredentialValidationResult::NoError);
}

void SignInInteractor::validateLoginCredential(const SignIn::Credential::Request &request)
{
    const SignIn::Credential::Response response = createValidateResponse(request);
    if (m_output)
        m_output->presentLoginCredential(response);
}

void SignInInteractor::signInUserWithCredential(const SignIn::Credential::Request &request)
{
    // Locked here and unlocked only in signInCompleted, so the window stays blocked until the
    // answer arrives.
    ActivityIndicator::shared().lockView();
    // shared_from_this needs the interactor to be owned by a std::shared_ptr, as the configurator
    // makes it; otherwise this call throws.
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::signin(
        request, [self, request](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->signInCompleted(request, data, error);
        });
    NetworkService().execute(model);
}

void SignInInteractor::signInCompleted(const SignIn::Credential::Request &request,
                                       const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    // Unlocking first releases the window on every branch below, the early returns included.
    ActivityIndicator::shared().unlock();
    MVDataHandler &handler = MVDataHandler::shared();

    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        // An answer with no code at all takes the plain error branch.
        if (answer.errorCode() == accountNotVerifiedCode) {
            // The code screen opens to verify the number: an earlier
            // forgotten-password request must not title it as a reset.
            m_forgotPasswordFlow = ForgotPasswordFlow::Default;
            handler.setUserVerificationState(false);
            handler.setUserEmail(request.email.value_or(QString()));
            if (m_output)
                m_output->presentLoginResponse(false, answer.message());
        } else if (m_output) {
            m_output->presentLoginResponse(true, answer.message());
        }
        return;
    }

    const auto response = answer.map<SignIn::Response>();
    // A "success" without an access token cannot sign anybody in: storing an
    // empty token would leave the receiver in the inbox without access.
    if (response.access_token.isEmpty()) {
        if (m_output)
            m_output->presentLoginResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }

    // Reached only with a token, so the token, e-mail and verified state are stored together. A
    // plain refusal or a tokenless answer stores none of them.
    m_signInResponse = response;
    handler.setUserVerificationState(true);
    handler.setUserEmail(request.email.value_or(QString()));
    handler.setAuthToken(response);
    if (m_output)
        m_output->presentLoginResponse(false, QString());
}

void SignInInteractor::resetPassword(ForgotPasswordFlow forgotPassFlow, const QString &email)
{
    // Recorded before the request, so forgotPasswordFlow() reports it even if the request fails.
    m_forgotPasswordFlow = forgotPassFlow;
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::resetPassword(
        email, [self, email](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->resetPasswordCompleted(email, data, error);
        });
    NetworkService().execute(model);
}

void SignInInteractor::resetPasswordCompleted(const QString &email, const std::optional<QJsonObject> &data,
                                              const AppErrorPtr &error)
{
    // Pairs with the lockView in resetPassword.
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        if (answer.errorCode() == accountNotVerifiedCode) {
            // Counts as success: the reset screen needs the e-mail on this
            // road too.
            m_email = email;
            if (m_output)
                m_output->presentPasswordResetResponse(false, answer.message());
        } else if (m_output) {
            m_output->presentPasswordResetResponse(true, answer.message());
        }
        return;
    }

    // On a plain refusal m_email keeps whatever an earlier request stored.
    m_email = email;
    if (m_output)
        m_output->presentPasswordResetResponse(false, answer.map<PasswordReset::Response>().message);
}

void SignInInteractor::registerDeviceTokenForUser()
{
    // Without a stored device token nothing is sent or logged.
    const QString deviceToken = MVDataHandler::shared().deviceToken();
    if (deviceToken.isEmpty())
        return;

    // Nobody asked for it and its outcome changes nothing on screen: it runs
    // behind the inbox, with no wait over the window, and a failure is only
    // logged.
    const ServiceRequestModel model = SupportApiRequestBuilder::registerDeviceToken(
        deviceToken, [](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            // The completion captures nothing, so it does not depend on the interactor still
            // existing.
            const ApiAnswer answer(data, error);
            // An expired access token is treated as a refusal whatever the answer says, and its
            // constant is then the code logged.
            const bool accessExpired = error && error->code() == accessTokenExpiredCodeConstant;
            if (accessExpired || answer.isFailure()) {
                // Accepted with nothing to read: not marked, but no failure.
                if (answer.isSuccessWithoutData())
                    return;
                // A refusal with no code and no expired token is logged with code 0.
                if (answer.isTransportFailure())
                    qCWarning(lcSignIn) << "push token registration got no answer";
                else
                    qCWarning(lcSignIn) << "push token registration refused, code"
                                        << (accessExpired ? accessTokenExpiredCodeConstant : answer.errorCode().value_or(0));
                return;
            }
            // Only a mapped success logs the message and marks the token registered; every other
            // path returns first.
            const auto response = answer.map<QDTNDeviceToken::Response>();
            LogPrinter::printLog(QStringLiteral("deviceRegisterResponse ") + response.message, LogType::All);
            MVDataHandler::shared().registerQDTNDeviceToken();
        });
    NetworkService().execute(model);
}
