/*
 * Keeps the links the configurator hands over. The router never navigates, so the constructor does
 * nothing else.
 */
#include "scenes/ChangePassword/ChangePasswordRouter.h"

#include "scenes/ChangePassword/ChangePasswordViewController.h"

ChangePasswordRouter::ChangePasswordRouter(ChangePasswordViewController *viewController,
                                           std::weak_ptr<ChangePasswordRouterDataSource> dataSource,
                                           std::weak_ptr<ChangePasswordRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void ChangePasswordRouter::passDataToNextScene(const QString &segueIdentifier)
{
    // Nothing leaves this scene, so the identifier is ignored.
    Q_UNUSED(segueIdentifier)
}
