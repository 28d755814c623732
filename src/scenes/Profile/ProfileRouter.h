/*
 * Declares the router that the configurator creates and the screen owns. It reaches the screen
 * through a QPointer and the interactor through weak pointers, so it never extends the life of
 * either.
 */
#pragma once

#include "scenes/Profile/ProfileProtocols.h"

#include <QPointer>
#include <QString>

#include <memory>

class ProfileViewController;

// Pushes the change-password screen on the profile's navigation controller.
// Holds nothing strongly.
class ProfileRouter final : public ProfileRouterInput
{
public:
    ProfileRouter(ProfileViewController *viewController, std::weak_ptr<ProfileRouterDataSource> dataSource,
                  std::weak_ptr<ProfileRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(ProfileRouter)

    [[nodiscard]] ProfileViewController *viewController() const { return m_viewController; }
    // Null once the interactor is gone; Profile::newScreen reads it right after wiring, while the
    // screen still holds the interactor.
    [[nodiscard]] std::shared_ptr<ProfileRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);
    // The change-password screen, handed nothing.
    void navigateToChangePassword();

private:
    // Goes null if the screen is destroyed before the router.
    QPointer<ProfileViewController> m_viewController;
    std::weak_ptr<ProfileRouterDataSource> m_dataSource;
    std::weak_ptr<ProfileRouterDataDestination> m_dataDestination;
};
