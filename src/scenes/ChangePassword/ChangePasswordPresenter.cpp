/*
 * Relays the interactor's two outcomes to the screen, the last step of the scene's ring before the
 * screen acts.
 */
#include "scenes/ChangePassword/ChangePasswordPresenter.h"

void ChangePasswordPresenter::presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response)
{
    // get() gives null once the screen is deleted, so both calls then do nothing.
    if (auto *view = m_output.get())
        view->presentProfileValidationResult(response);
}

void ChangePasswordPresenter::presentUpdateResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentUpdateResponse(isError, message);
}
