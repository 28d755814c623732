#pragma once

#include "kit/WeakOutput.h"
#include "scenes/SignUp/SignUpProtocols.h"

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class SignUpPresenter final : public SignUpInteractorOutput
{
public:
    SignUpPresenter() = default;
    Q_DISABLE_COPY_MOVE(SignUpPresenter)

    [[nodiscard]] SignUpPresenterOutput *output() const { return m_output.get(); }
    void setOutput(SignUpPresenterOutput *output) { m_output.reset(output); }

    void presentSignUpCredential(const SignUp::Credential::Response &response) override;
    void presentRegisterResponse(bool isError, const QString &message) override;
    void presentSuccessRegisterResponse(const SignUp::Response &response) override;

private:
    WeakOutput<SignUpPresenterOutput> m_output;
};
