#pragma once

#include "scenes/ChangePassword/ChangePasswordHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor is only the data destination,
// which takes nothing.
class ChangePasswordInteractor final : public ChangePasswordRouterDataDestination
{
public:
    ChangePasswordInteractor() = default;
    Q_DISABLE_COPY_MOVE(ChangePasswordInteractor)
};
