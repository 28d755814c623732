/*
 * Forwards each of the interactor's four reports to the screen with the same arguments, adding no
 * wording or state of its own.
 */
#include "scenes/MobileNumberVerification/MobileNumberVerificationPresenter.h"

void MobileNumberVerificationPresenter::presentTitleForVerify(const QString &title)
{
    // A null screen skips the call, and nothing is kept to be replayed later, so a report that
    // comes in while no screen is set is lost.
    if (auto *view = m_output.get())
        view->presentTitleForVerify(title);
}

void MobileNumberVerificationPresenter::presentMobileVerifyOTPResponse(
    const MobileNumberVerify::Credential::Response &response)
{
    if (auto *view = m_output.get())
        view->presentMobileVerifyOTPResponse(response);
}

void MobileNumberVerificationPresenter::presentGetOTPResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentGetOTPResponse(isError, message);
}

void MobileNumberVerificationPresenter::presentVerifyOTPResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentVerifyOTPResponse(isError, message);
}
