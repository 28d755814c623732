#pragma once

#include "network/requests/ChangePasswordSceneRequest.h"
#include "platform/foundation/JsonMapper.h"

#include <QString>

// The outcome of the change-password checks, in the order they are made.
// Every case but NoError names the message shown to the receiver.
enum class ChangePasswordValidationResult {
    OldPasswordEmpty,
    OldPasswordLength,
    OldPasswordAlphaNumeric,
    NewPasswordEmpty,
    NewPasswordLength,
    NewPasswordAlphaNumeric,
    NoError,
};

// The localised message of a failed check; "" for NoError, which the screen
// takes as valid.
[[nodiscard]] QString stringRepresentation(ChangePasswordValidationResult result);

namespace ChangePasswordScene {

// The check outcome carried from the interactor to the screen.
struct ValidateResponse
{
    ChangePasswordValidationResult result = ChangePasswordValidationResult::NoError;
};

} // namespace ChangePasswordScene

// The answer to the change request.
struct ChangePasswordResponse
{
    QString message;

    void mapping(JsonMap &map) { map.bind("message", message); }
};
