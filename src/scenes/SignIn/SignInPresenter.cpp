/*
 * Each method reads output() once and calls the matching screen method with the same arguments,
 * skipping the call when output() gives null.
 */
#include "scenes/SignIn/SignInPresenter.h"

void SignInPresenter::presentLoginCredential(const SignIn::Credential::Response &response)
{
    if (SignInPresenterOutput *screen = output())
        screen->presentLoginCredential(response);
}

void SignInPresenter::presentLoginResponse(bool isError, const QString &message)
{
    if (SignInPresenterOutput *screen = output())
        screen->presentLoginResponse(isError, message);
}

void SignInPresenter::presentPasswordResetResponse(bool isError, const QString &message)
{
    if (SignInPresenterOutput *screen = output())
        screen->presentPasswordResetResponse(isError, message);
}
