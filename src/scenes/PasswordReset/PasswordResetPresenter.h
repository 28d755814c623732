#pragma once

#include "kit/WeakOutput.h"
#include "scenes/PasswordReset/PasswordResetProtocols.h"

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class PasswordResetPresenter final : public PasswordResetInteractorOutput
{
public:
    PasswordResetPresenter() = default;
    Q_DISABLE_COPY_MOVE(PasswordResetPresenter)

    [[nodiscard]] PasswordResetPresenterOutput *output() const { return m_output.get(); }
    void setOutput(PasswordResetPresenterOutput *output) { m_output.reset(output); }

    void presentTitleForVerify(const QString &title) override;
    void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) override;
    void presentGetOTPResponse(bool isError, const QString &message) override;
    void presentVerifyOTPResponse(bool isError, const QString &message) override;

private:
    WeakOutput<PasswordResetPresenterOutput> m_output;
};
