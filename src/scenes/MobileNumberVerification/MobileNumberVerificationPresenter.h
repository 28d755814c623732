#pragma once

#include "kit/WeakOutput.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationProtocols.h"

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class MobileNumberVerificationPresenter final : public MobileNumberVerificationInteractorOutput
{
public:
    MobileNumberVerificationPresenter() = default;
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationPresenter)

    [[nodiscard]] MobileNumberVerificationPresenterOutput *output() const { return m_output.get(); }
    void setOutput(MobileNumberVerificationPresenterOutput *output) { m_output.reset(output); }

    void presentTitleForVerify(const QString &title) override;
    void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) override;
    void presentGetOTPResponse(bool isError, const QString &message) override;
    void presentVerifyOTPResponse(bool isError, const QString &message) override;

private:
    WeakOutput<MobileNumberVerificationPresenterOutput> m_output;
};
