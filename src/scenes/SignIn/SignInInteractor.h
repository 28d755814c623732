#pragma once

#include "core/AppError.h"
#include "scenes/SignIn/SignInProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The sign-in scene's logic: the form checks in their fixed order, the
// sign-in request and what each answer stores, the reset-code request and
// the push-token registration, which runs behind the next screen with no
// wait over the window. A request in flight keeps the interactor
// alive until its completion has run.
class SignInInteractor final : public SignInViewControllerOutput,
                               public SignInRouterDataSource,
                               public SignInRouterDataDestination,
                               public std::enable_shared_from_this<SignInInteractor>
{
public:
    SignInInteractor() = default;
    Q_DISABLE_COPY_MOVE(SignInInteractor)

    [[nodiscard]] std::shared_ptr<SignInInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<SignInInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<SignIn::Response> signInResponse() const override { return m_signInResponse; }
    [[nodiscard]] std::optional<ForgotPasswordFlow> forgotPasswordFlow() const override { return m_forgotPasswordFlow; }
    [[nodiscard]] std::optional<QString> email() const override { return m_email; }

    void viewDidLoad(ForgotPasswordFlow forgotPassFlow) override;
    void validateLoginCredential(const SignIn::Credential::Request &request) override;
    [[nodiscard]] SignIn::Credential::Response createValidateResponse(const SignIn::Credential::Request &request) const;
    void signInUserWithCredential(const SignIn::Credential::Request &request) override;
    void resetPassword(ForgotPasswordFlow forgotPassFlow, const QString &email) override;
    void registerDeviceTokenForUser() override;

private:
    void signInCompleted(const SignIn::Credential::Request &request, const std::optional<QJsonObject> &data,
                         const AppErrorPtr &error);
    void resetPasswordCompleted(const QString &email, const std::optional<QJsonObject> &data,
                                const AppErrorPtr &error);

    std::shared_ptr<SignInInteractorOutput> m_output;
    std::optional<SignIn::Response> m_signInResponse;
    std::optional<ForgotPasswordFlow> m_forgotPasswordFlow;
    std::optional<QString> m_email;
};
