#pragma once

#include "core/AppError.h"
#include "scenes/PasswordReset/PasswordResetProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The password-reset scene's logic: the title, the checks of the code and
// the new password, the request for a new code and the password update, both
// for the e-mail sign-in handed over. Without that e-mail nothing is sent. A
// request in flight keeps the interactor alive until its callback has run.
class PasswordResetInteractor final : public PasswordResetInteractorInput,
                                      public PasswordResetRouterDataSource,
                                      public PasswordResetRouterDataDestination,
                                      public std::enable_shared_from_this<PasswordResetInteractor>
{
public:
    // The e-mailed code has exactly this many digits.
    static constexpr int codeLength = 6;
    static constexpr int minimumPasswordLength = 8;

    PasswordResetInteractor() = default;
    Q_DISABLE_COPY_MOVE(PasswordResetInteractor)

    [[nodiscard]] std::shared_ptr<PasswordResetInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<PasswordResetInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<QString> email() const override { return m_email; }
    void setEmail(const std::optional<QString> &email) override { m_email = email; }

    void viewDidLoad() override;
    void validateMobileVerifyOTP(const PasswordResetModel::Credential::Request &request) override;
    [[nodiscard]] static MobileNumberVerifyValidationResult validate(const PasswordResetModel::Credential::Request &request);
    void getUserOTP() override;
    void resetPassword(const PasswordResetModel::Credential::Request &request) override;

private:
    [[nodiscard]] bool hasEmail() const;
    void getUserOTPCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    void resetPasswordCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error);

    std::shared_ptr<PasswordResetInteractorOutput> m_output;
    std::optional<QString> m_email;
};
