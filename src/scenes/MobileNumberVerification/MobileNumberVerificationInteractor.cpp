/*
 * Holds the one-time-code screen's logic. It picks the title, checks a typed code locally, and
 * asks the server to send or verify a code, passing each outcome to its output. Each request locks
 * the view with the activity indicator and unlocks it in its completion. The completion holds a
 * strong reference, so the interactor lives until the reply arrives even if the screen has gone. A
 * sign-in flow requests a code as soon as the view loads.
 */
#include "scenes/MobileNumberVerification/MobileNumberVerificationInteractor.h"

#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "kit/ActivityIndicator.h"
#include "kit/StringHelpers.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationModels.h"

namespace {

// Names the reset flow for the log. An absent flow reads "nil", and Default, or any value the
// switch does not match, falls through to the final return.
QString describe(const std::optional<ForgotPasswordFlow> &flow)
{
    if (!flow)
        return QStringLiteral("nil");
    switch (*flow) {
    case ForgotPasswordFlow::Email: return QStringLiteral("Email");
    case ForgotPasswordFlow::Mobile: return QStringLiteral("Mobile");
    case ForgotPasswordFlow::Default: break;
    }
    return QStringLiteral("Default");
}

} // namespace

void MobileNumberVerificationInteractor::viewDidLoad()
{
    // Only a sign-in flow asks for a code when the view loads; sign-up and an absent flow ask for
    // nothing here.
    if (m_mobileVerifyFlow == UserMobileVerifyFlow::SignIn)
        getUserOTP();
    const QString title = titleForVerify();
    LogPrinter::printLog(QStringLiteral("viewDidLoad is calling ") + describe(m_forgotPasswordFlow), LogType::All);
    if (m_output)
        m_output->presentTitleForVerify(title);
}

// An absent flow compares unequal to SignUp, so it is treated like sign-in. Worked cases: sign-up
// with Email gives Enter_Verification_Code, and sign-in with Mobile gives Reset_Via_Phone.
QString MobileNumberVerificationInteractor::titleForVerify() const
{
    // A sign-up is always a verification; sign-in hands a reset flow only on
    // the reset chooser's road (an unverified sign-in hands Default).
    if (m_mobileVerifyFlow != UserMobileVerifyFlow::SignUp) {
        if (m_forgotPasswordFlow == ForgotPasswordFlow::Email)
            return StringHelpers::localized(QStringLiteral("Reset_Via_Email"));
        if (m_forgotPasswordFlow == ForgotPasswordFlow::Mobile)
            return StringHelpers::localized(QStringLiteral("Reset_Via_Phone"));
    }
    return StringHelpers::localized(QStringLiteral("Enter_Verification_Code"));
}

void MobileNumberVerificationInteractor::validateMobileVerifyOTP(const MobileNumberVerify::Credential::Request &request)
{
    // The screen always hands the field's text; an absent code counts as empty.
    const MobileNumberVerify::Credential::Response response(
        MobileNumberVerify::validateCode(request.otp.value_or(QString()), minimumCodeLength));
    if (m_output)
        m_output->presentMobileVerifyOTPResponse(response);
}

void MobileNumberVerificationInteractor::getUserOTP()
{
    ActivityIndicator::shared().lockView();
    // The completion keeps the interactor alive until the reply arrives.
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::getOTP(
        [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->getUserOTPCompleted(data, error);
        });
    NetworkService().execute(model);
}

void MobileNumberVerificationInteractor::getUserOTPCompleted(const std::optional<QJsonObject> &data,
                                                             const AppErrorPtr &error)
{
    // Unlocking comes first so that every outcome, including failure, frees the view.
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    // On failure the output gets true together with the answer's message; on success it gets false
    // and the server's message.
    if (answer.isFailure()) {
        if (m_output)
            m_output->presentGetOTPResponse(true, answer.message());
        return;
    }
    const auto response = answer.map<MobileNumberVerify::OTPResponse>();
    // The server's words about a code may carry the code or the number.
    qCDebug(lcPersonalData).noquote() << "getUserOTP message === >" << response.message;
    if (m_output)
        m_output->presentGetOTPResponse(false, response.message);
}

void MobileNumberVerificationInteractor::verfifyUserOTP(const MobileNumberVerify::Credential::Request &request)
{
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::verifyOTP(
        request, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->verifyUserOTPCompleted(data, error);
        });
    NetworkService().execute(model);
}

void MobileNumberVerificationInteractor::verifyUserOTPCompleted(const std::optional<QJsonObject> &data,
                                                                const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    // The server said the code was right; that it sent no words with it does
    // not make the verification fail.
    if (answer.isFailure() && !answer.isSuccessWithoutData()) {
        if (m_output)
            m_output->presentVerifyOTPResponse(true, answer.message());
        return;
    }
    const auto response = answer.map<MobileNumberVerify::OTPResponse>();
    qCDebug(lcPersonalData).noquote() << "signInresponse message === >" << response.message;
    // Recorded before the screen hears of it, also when the screen is gone.
    MVDataHandler::shared().setUserVerificationState(true);
    if (m_output)
        m_output->presentVerifyOTPResponse(false, response.message);
}
