#pragma once

#include "kit/WeakOutput.h"
#include "scenes/SignIn/SignInProtocols.h"

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class SignInPresenter final : public SignInInteractorOutput
{
public:
    SignInPresenter() = default;
    Q_DISABLE_COPY_MOVE(SignInPresenter)

    [[nodiscard]] SignInPresenterOutput *output() const { return m_output.get(); }
    void setOutput(SignInPresenterOutput *output) { m_output.reset(output); }

    void presentLoginCredential(const SignIn::Credential::Response &response) override;
    void presentLoginResponse(bool isError, const QString &message) override;
    void presentPasswordResetResponse(bool isError, const QString &message) override;

private:
    WeakOutput<SignInPresenterOutput> m_output;
};
