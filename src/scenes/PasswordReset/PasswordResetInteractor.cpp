#include "scenes/PasswordReset/PasswordResetInteractor.h"

#include "core/AppValidator.h"
#include "core/LogPrinter.h"
#include "core/PasswordResetResponse.h"
#include "kit/ActivityIndicator.h"
#include "kit/StringHelpers.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"

namespace {

// The server's answer to a new code for an account whose number is not
// verified yet: the code is sent all the same.
constexpr int accountNotVerifiedCode = 4001;

} // namespace

void PasswordResetInteractor::viewDidLoad()
{
    if (m_output)
        m_output->presentTitleForVerify(StringHelpers::localized(QStringLiteral("Reset_Via_Email")));
}

MobileNumberVerifyValidationResult PasswordResetInteractor::validate(const PasswordResetModel::Credential::Request &request)
{
    // The screen always hands both texts; an absent one counts as empty.
    const MobileNumberVerifyValidationResult code =
        MobileNumberVerify::validateCode(request.otp.value_or(QString()), codeLength);
    if (code != MobileNumberVerifyValidationResult::NoError)
        return code;
    const QString password = request.password.value_or(QString());
    if (password.isEmpty())
        return MobileNumberVerifyValidationResult::PasswordEmpty;
    if (StringHelpers::length(password) < minimumPasswordLength)
        return MobileNumberVerifyValidationResult::PasswordLength;
    if (!AppValidator::shared().checkIsValidPassword(password))
        return MobileNumberVerifyValidationResult::PasswordAlphaNumeric;
    return MobileNumberVerifyValidationResult::NoError;
}

void PasswordResetInteractor::validateMobileVerifyOTP(const PasswordResetModel::Credential::Request &request)
{
    const MobileNumberVerify::Credential::Response response(validate(request));
    if (m_output)
        m_output->presentMobileVerifyOTPResponse(response);
}

bool PasswordResetInteractor::hasEmail() const
{
    return m_email && !m_email->isEmpty();
}

void PasswordResetInteractor::getUserOTP()
{
    // Sign-in always hands the e-mail; without one there is nobody to send
    // a code to.
    if (!hasEmail()) {
        if (m_output)
            m_output->presentGetOTPResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::getResetPasswordCode(
        *m_email, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->getUserOTPCompleted(data, error);
        });
    NetworkService().execute(model);
}

void PasswordResetInteractor::getUserOTPCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        const bool isError = answer.errorCode() != accountNotVerifiedCode;
        if (m_output)
            m_output->presentGetOTPResponse(isError, answer.message());
        return;
    }
    if (m_output)
        m_output->presentGetOTPResponse(false, answer.map<PasswordReset::Response>().message);
}

void PasswordResetInteractor::resetPassword(const PasswordResetModel::Credential::Request &request)
{
    // Without the e-mail the server could only refuse the update.
    if (!hasEmail()) {
        if (m_output)
            m_output->presentVerifyOTPResponse(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    const PasswordResetModel::Request update{request.otp, request.password, m_email};
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel model = AuthApiRequestBuilder::updatePassword(
        update, [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->resetPasswordCompleted(data, error);
        });
    NetworkService().execute(model);
}

void PasswordResetInteractor::resetPasswordCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    // The server took the new password; that it sent no words with it does
    // not make the reset fail.
    if (answer.isFailure() && !answer.isSuccessWithoutData()) {
        if (m_output)
            m_output->presentVerifyOTPResponse(true, answer.message());
        return;
    }
    const auto response = answer.map<PasswordResetModel::Response>();
    // The server's words may name the receiver.
    qCDebug(lcPersonalData).noquote() << "updatePasswordResponse message === >" << response.message;
    if (m_output)
        m_output->presentVerifyOTPResponse(false, response.message);
}
