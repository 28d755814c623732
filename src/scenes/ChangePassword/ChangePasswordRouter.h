/*
 * The scene's router. The screen owns it through a unique_ptr, and it points back at the screen
 * through a QPointer that turns null when the screen is deleted.
 */
#pragma once

#include "scenes/ChangePassword/ChangePasswordProtocols.h"

#include <QPointer>
#include <QString>

#include <memory>

class ChangePasswordViewController;

// No navigation of its own: the screen pops itself after a change. Holds
// nothing strongly.
class ChangePasswordRouter final : public ChangePasswordRouterInput
{
public:
    ChangePasswordRouter(ChangePasswordViewController *viewController,
                         std::weak_ptr<ChangePasswordRouterDataSource> dataSource,
                         std::weak_ptr<ChangePasswordRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(ChangePasswordRouter)

    [[nodiscard]] ChangePasswordViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<ChangePasswordRouterDataDestination> dataDestination() const
    {
        // lock() gives null once the interactor is gone. newScreen takes .get() of this right
        // after configure, while the screen's m_output still holds the interactor.
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);

private:
    QPointer<ChangePasswordViewController> m_viewController;
    // The same object as m_dataDestination, since the configurator passes the interactor for both.
    std::weak_ptr<ChangePasswordRouterDataSource> m_dataSource;
    std::weak_ptr<ChangePasswordRouterDataDestination> m_dataDestination;
};
