#pragma once

#include "core/AppError.h"
#include "scenes/SignUp/SignUpProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The sign-up scene's logic: the form checks in their fixed order, the
// registration request and what its answer stores. A registration in flight
// keeps the interactor alive until its completion has run.
class SignUpInteractor final : public SignUpViewControllerOutput,
                               public SignUpRouterDataSource,
                               public SignUpRouterDataDestination,
                               public std::enable_shared_from_this<SignUpInteractor>
{
public:
    SignUpInteractor() = default;
    Q_DISABLE_COPY_MOVE(SignUpInteractor)

    [[nodiscard]] std::shared_ptr<SignUpInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<SignUpInteractorOutput> output) { m_output = std::move(output); }

    void validateSignUpCredential(const SignUp::Credential::Request &request) override;
    void saveCredentials(const SignUp::Credential::Request &request);
    [[nodiscard]] SignUp::Credential::Response createValidateResponse(const SignUp::Credential::Request &request) const;
    void registerUser(const SignUp::Credential::Request &signUpRequestModel) override;

private:
    void registerCompleted(const SignUp::Credential::Request &request, const std::optional<QJsonObject> &data,
                           const AppErrorPtr &error);

    std::shared_ptr<SignUpInteractorOutput> m_output;
};
