#pragma once

#include "scenes/Profile/AppSettingsType.h"
#include "scenes/Profile/ProfileHandOver.h"
#include "scenes/Profile/ProfileModels.h"

#include <QString>

#include <optional>

// The roles of the profile scene's parts. Where two roles carry the same
// operations they are one class under two names.

// What the presenter tells the screen.
class ProfilePresenterOutput
{
public:
    virtual ~ProfilePresenterOutput() = default;
    virtual void presentSaveProfileResponse(bool isError, const QString &message) = 0;
    virtual void presentGetProfileResponse(const std::optional<FormattedProfile> &response, bool isError,
                                           const QString &message) = 0;
};
using ProfileViewControllerInput = ProfilePresenterOutput;

// What the screen asks of the interactor.
class ProfileViewControllerOutput
{
public:
    virtual ~ProfileViewControllerOutput() = default;
    // The stored copy at once when there is one, then always the server's.
    virtual void getUserProfile() = 0;
    // Sends both held settings.
    virtual void saveMobileConfig() = 0;
    // Holds one setting's new value; sends nothing.
    virtual void setMobileSettingsConfig(AppSettingsType settingsType, bool isEnable) = 0;
};
using ProfileInteractorInput = ProfileViewControllerOutput;

// What the interactor tells the presenter.
class ProfileInteractorOutput
{
public:
    virtual ~ProfileInteractorOutput() = default;
    virtual void presentSaveProfileResponse(bool isError, const QString &message) = 0;
    virtual void presentGetProfileResponse(const std::optional<UserProfile> &response, bool isError,
                                           const QString &message) = 0;
};
using ProfilePresenterInput = ProfileInteractorOutput;

// The router reads nothing: the change-password screen takes no data.
class ProfileRouterDataSource
{
public:
    virtual ~ProfileRouterDataSource() = default;
};
using ProfileDataSource = ProfileRouterDataSource;

// Nothing is handed into this scene (ProfileHandOver.h).
using ProfileDataDestination = ProfileRouterDataDestination;

class ProfileRouterInput
{
public:
    virtual ~ProfileRouterInput() = default;
};
