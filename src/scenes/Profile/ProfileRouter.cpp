/*
 * Routes the profile screen onward; only the change-password route does anything, and no data
 * passes between the scenes.
 */
#include "scenes/Profile/ProfileRouter.h"

#include "kit/PushOrRelease.h"
#include "scenes/ChangePassword/ChangePasswordHandOver.h"
#include "scenes/Profile/ProfileViewController.h"

ProfileRouter::ProfileRouter(ProfileViewController *viewController, std::weak_ptr<ProfileRouterDataSource> dataSource,
                             std::weak_ptr<ProfileRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void ProfileRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}

void ProfileRouter::navigateToChangePassword()
{
    // Each press builds a new change-password screen and hands it to pushOrRelease, together with
    // the navigation controller holding the profile screen.
    pushOrRelease(navigationControllerOf(m_viewController), ChangePassword::newScreen().viewController);
}
