/*
 * Turns the interactor's results into view calls. The update answer becomes one of four outcomes,
 * and the order result passes through unchanged. The view is held weakly, and both methods do
 * nothing once it is gone.
 */
#include "shell/SplashPresenter.h"

#include "shell/UpdateFlags.h"

void SplashPresenter::presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse)
{
    SplashPresenterOutput *view = output();
    if (!view)
        return;
    // A failed check or a missing update, flag or message all count as no update; for example, a
    // flag present without update_msg gives no update.
    if (!isUpdate || !updateResponse || !updateResponse->update || !updateResponse->update->update_flag
        || !updateResponse->update->update_msg) {
        view->presentAppNoUpdate();
        return;
    }
    const Update &update = *updateResponse->update;
    const QString &message = *update.update_msg;
    const std::optional<UpdateFlags> flag = UpdateFlags::fromRawValue(*update.update_flag);
    // An update_flag value that UpdateFlags does not recognise also falls back to no update.
    if (!flag) {
        view->presentAppNoUpdate();
        return;
    }
    switch (*flag) {
    case UpdateFlags::noUpdate:
        view->presentAppNoUpdate();
        break;
    case UpdateFlags::mandatory:
        view->presentAppMandatoryUpdate(message);
        break;
    case UpdateFlags::optional:
        view->presentAppOptionalUpdate(message);
        break;
    case UpdateFlags::maintainence:
        view->presentAppMaintainence(message);
        break;
    }
}

void SplashPresenter::presentGetOrderOutput(bool isError, const QString &message)
{
    if (SplashPresenterOutput *view = output())
        view->presentGetOrderOutput(isError, message);
}
