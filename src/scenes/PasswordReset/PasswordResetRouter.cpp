/*
 * Keeps the screen and the interactor's two roles without owning any of them. passDataToNextScene
 * does nothing, because no segue from this scene carries data.
 */
#include "scenes/PasswordReset/PasswordResetRouter.h"

#include "scenes/PasswordReset/PasswordResetViewController.h"

PasswordResetRouter::PasswordResetRouter(PasswordResetViewController *viewController,
                                         std::weak_ptr<PasswordResetRouterDataSource> dataSource,
                                         std::weak_ptr<PasswordResetRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void PasswordResetRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}
