#pragma once

#include "scenes/PasswordReset/PasswordResetProtocols.h"

#include <QPointer>
#include <QString>

#include <memory>

class PasswordResetViewController;

// The password-reset scene opens no further screen: the screen leaves by
// popping itself. The router gives the openers the data destination. Holds
// nothing strongly.
class PasswordResetRouter final : public PasswordResetRouterInput
{
public:
    PasswordResetRouter(PasswordResetViewController *viewController,
                        std::weak_ptr<PasswordResetRouterDataSource> dataSource,
                        std::weak_ptr<PasswordResetRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(PasswordResetRouter)

    [[nodiscard]] PasswordResetViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<PasswordResetRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);

private:
    QPointer<PasswordResetViewController> m_viewController;
    std::weak_ptr<PasswordResetRouterDataSource> m_dataSource;
    std::weak_ptr<PasswordResetRouterDataDestination> m_dataDestination;
};
