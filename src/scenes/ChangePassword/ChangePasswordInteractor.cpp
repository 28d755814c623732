/*
 * Checks the two passwords in a fixed order, sends the change to the server, and turns the answer
 * into an outcome for the presenter. The screen calls validateInputFields first, and calls
 * updatePasswordInServer only after a NoError result. The activity indicator locks the view while
 * the request is out and is unlocked when the answer arrives.
 */
#include "scenes/ChangePassword/ChangePasswordInteractor.h"

#include "core/AppValidator.h"
#include "core/MVDataHandler.h"
#include "kit/ActivityIndicator.h"
#include "kit/StringHelpers.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"

namespace {

// Used by both length checks: a 7-character password fails with a Length result, and an
// 8-character one passes.
constexpr int minimumPasswordLength = 8;

} // namespace

ChangePasswordScene::ValidateResponse ChangePasswordInteractor::validateFields(const ChangePasswordScene::Request &request)
{
    using Result = ChangePasswordValidationResult;
    // An absent password reads as empty, so it fails the Empty check.
    const QString oldPassword = request.oldPassword.value_or(QString());
    const QString newPassword = request.newPassword.value_or(QString());
    const AppValidator &validator = AppValidator::shared();
    // The current password is checked before the new one. A 3-character current password gives
    // OldPasswordLength, even when the new one is also wrong.
    if (oldPassword.isEmpty())
        return {Result::OldPasswordEmpty};
    if (StringHelpers::length(oldPassword) < minimumPasswordLength)
        return {Result::OldPasswordLength};
    if (!validator.checkIsValidPassword(oldPassword))
        return {Result::OldPasswordAlphaNumeric};
    if (newPassword.isEmpty())
        return {Result::NewPasswordEmpty};
    if (StringHelpers::length(newPassword) < minimumPasswordLength)
        return {Result::NewPasswordLength};
    if (!validator.checkIsValidPassword(newPassword))
        return {Result::NewPasswordAlphaNumeric};
    return {Result::NoError};
}

void ChangePasswordInteractor::validateInputFields(const ChangePasswordScene::Request &passwordRequest)
{
    const ChangePasswordScene::ValidateResponse response = validateFields(passwordRequest);
    if (m_output)
        m_output->presentProfileValidationResult(response);
}

void ChangePasswordInteractor::updatePasswordInServer(const ChangePasswordScene::Request &passwordRequest)
{
    ActivityIndicator::shared().lockView();
    // shared_from_this needs the interactor to be owned by a shared_ptr, as the configurator makes
    // it. The captured copy keeps the interactor alive until the answer comes, even if the screen
    // has gone.
    auto self = shared_from_this();
    NetworkService().execute(AuthApiRequestBuilder::changePassword(
        passwordRequest,
        [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) { self->updateAnswerReceived(data, error); }));
}

void ChangePasswordInteractor::updateAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    // Unlocks before either branch, so the view is unlocked on refusal and on success alike.
    ActivityIndicator::shared().unlock();
    const ApiAnswer answer(data, error);
    // A success envelope without data counts as failure here but goes on to the success path. On a
    // real refusal the remembered password is kept.
    if (answer.isFailure() && !answer.isSuccessWithoutData()) {
        if (m_output)
            m_output->presentUpdateResponse(true, answer.message());
        return;
    }
    // The remembered password is the old one now: forget it, as a reset does.
    MVDataHandler::shared().setUserPassword(QString());
    // A success envelope without "data" is a success with nothing to say.
    const QString message = answer.isFailure() ? QString() : answer.map<ChangePasswordResponse>().message;
    if (m_output)
        m_output->presentUpdateResponse(false, message);
}
