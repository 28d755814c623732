/*
 * Forwards each interactor report to the screen unchanged; output() is read at each call, so a
 * report arriving after the screen is gone is dropped.
 */
#include "scenes/SignUp/SignUpPresenter.h"

void SignUpPresenter::presentSignUpCredential(const SignUp::Credential::Response &response)
{
    if (SignUpPresenterOutput *screen = output())
        screen->presentSignUpCredential(response);
}

void SignUpPresenter::presentRegisterResponse(bool isError, const QString &message)
{
    if (SignUpPresenterOutput *screen = output())
        screen->presentRegisterResponse(isError, message);
}

void SignUpPresenter::presentSuccessRegisterResponse(const SignUp::Response &response)
{
    if (SignUpPresenterOutput *screen = output())
        screen->presentSuccessRegisterResponse(response);
}
