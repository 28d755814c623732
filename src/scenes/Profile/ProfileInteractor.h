#pragma once

#include "scenes/Profile/ProfileHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor is only the data destination,
// which takes nothing.
class ProfileInteractor final : public ProfileRouterDataDestination
{
public:
    ProfileInteractor() = default;
    Q_DISABLE_COPY_MOVE(ProfileInteractor)
};
