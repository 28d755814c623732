/*
 * Checks the sign-up form and performs registration. validateSignUpCredential reports the first
 * failed check to the output; registerUser locks the view and sends the request, and
 * registerCompleted unlocks it, then reports the error message or, on success, stores the e-mail
 * and access token and reports the mapped answer. Every report is skipped while no output is set.
 */
#include "scenes/SignUp/SignUpInteractor.h"

#include "core/AppValidator.h"
#include "core/MVDataHandler.h"
#include "kit/ActivityIndicator.h"
#include "kit/StringHelpers.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"

void SignUpInteractor::validateSignUpCredential(const SignUp::Credential::Request &request)
{
    const SignUp::Credential::Response response = createValidateResponse(request);
    if (m_output)
        m_output->presentSignUpCredential(response);
}

void SignUpInteractor::saveCredentials(const SignUp::Credential::Request &request)
{
    // An absent e-mail is stored as an empty string.
    MVDataHandler::shared().setUserEmail(request.email.value_or(QString()));
}

SignUp::Credential::Response SignUpInteractor::createValidateResponse(const SignUp::Credential::Request &request) const
{
    using Result = SignUpCredentialValidationResult;
    // An absent entry counts as empty. Nothing is trimmed.
    const QString firstName = request.firstName.value_or(QString());
    const QString lastName = request.lastName.value_or(QString());
    const QString email = request.email.value_or(QString());
    const QString countryCode = request.countryCode.value_or(QString());
    const QString phoneNumber = request.phoneNumber.value_or(QString());
    const QString password = request.password.value_or(QString());

    // Checks run in this order and the first failure is the answer; e.g. first name "Al" returns
    // FirstNameMinimumCharacter whatever follows. Minimum lengths are 3, 2, 7 and 8 for first
    // name, last name, phone and password, counted by StringHelpers::length.
    const auto result = [&]() -> Result {
        if (firstName.isEmpty())
            return Result::FirstNameEmpty;
        if (StringHelpers::length(firstName) < 3)
            return Result::FirstNameMinimumCharacter;
        if (lastName.isEmpty())
            return Result::LastNameEmpty;
        if (StringHelpers::length(lastName) < 2)
            return Result::LastNameMinimumCharacter;
        if (email.isEmpty())
            return Result::EmailEmpty;
        if (!StringHelpers::isEmail(email))
            return Result::InvaildEmail;
        if (countryCode.isEmpty())
            return Result::CountryCodeEmpty;
        if (phoneNumber.isEmpty())
            return Result::PhoneNumberEmpty;
        if (StringHelpers::length(phoneNumber) < 7)
            return Result::PhoneNumberInvalidLength;
        if (password.isEmpty())
            return Result::PasswordEmpty;
        if (StringHelpers::length(password) < 8)
            return Result::PasswordLength;
        if (!AppValidator::shared().checkIsValidPassword(password))
            return Result::PasswordAlphaNumeric;
        return Result::NoError;
    }();
    return SignUp::Credential::Response(result);
}

void SignUpInteractor::registerUser(const SignUp::Credential::Request &signUpRequestModel)
{
    ActivityIndicator::shared().lockView();
    // Needs the interactor to be owned by a shared_ptr, as configure does; the captured pointer
    // keeps it alive until the completion has run.
    auto self = shared_from_this();
    // A copy, so the completion stores the e-mail as it was sent.
    const SignUp::Credential::Request request = signUpRequestModel;
    const ServiceRequestModel model = AuthApiRequestBuilder::signUp(
        request, [self, request](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->registerCompleted(request, data, error);
        });
    NetworkService().execute(model);
}

void SignUpInteractor::registerCompleted(const SignUp::Credential::Request &request,
                                         const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    // Unlocked before either branch, so failure and success both release the view.
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        if (m_output)
            m_output->presentRegisterResponse(true, answer.message());
        return;
    }

    const auto response = answer.map<SignUp::Response>();
    // The e-mail and token are stored before the screen hears of success.
    saveCredentials(request);
    MVDataHandler::shared().setUserAccessToken(response.token);
    if (m_output)
        m_output->presentSuccessRegisterResponse(response);
}
