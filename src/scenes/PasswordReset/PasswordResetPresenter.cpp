/*
 * Forwards each interactor report to the screen unchanged. Every method reads the weakly held
 * screen at the moment of the call, so a report arriving when none is set, or after it was
 * destroyed, is dropped.
 */
#include "scenes/PasswordReset/PasswordResetPresenter.h"

void PasswordResetPresenter::presentTitleForVerify(const QString &title)
{
    // A null screen just skips the call.
    if (auto *view = m_output.get())
        view->presentTitleForVerify(title);
}

void PasswordResetPresenter::presentMobileVerifyOTPResponse(
    const MobileNumberVerify::Credential::Response &response)
{
    if (auto *view = m_output.get())
        view->presentMobileVerifyOTPResponse(response);
}

void PasswordResetPresenter::presentGetOTPResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentGetOTPResponse(isError, message);
}

void PasswordResetPresenter::presentVerifyOTPResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentVerifyOTPResponse(isError, message);
}
