#pragma once

#include "scenes/MobileNumberVerification/MobileNumberVerificationProtocols.h"

#include <QPointer>
#include <QString>

#include <memory>

class MobileNumberVerificationViewController;

// Where the one-time-code screen leads: back to the sign-in screen below it
// once the number is verified. Holds nothing strongly.
class MobileNumberVerificationRouter final : public MobileNumberVerificationRouterInput
{
public:
    MobileNumberVerificationRouter(MobileNumberVerificationViewController *viewController,
                                   std::weak_ptr<MobileNumberVerificationRouterDataSource> dataSource,
                                   std::weak_ptr<MobileNumberVerificationRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationRouter)

    [[nodiscard]] MobileNumberVerificationViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<MobileNumberVerificationRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

    // Segues carry nothing.
    void passDataToNextScene(const QString &segueIdentifier);
    // Pops back to the sign-in screen of the stack, taking a sign-up screen
    // between them off too; to the root of the stack when it holds none.
    void navigateNextScreen();

private:
    QPointer<MobileNumberVerificationViewController> m_viewController;
    std::weak_ptr<MobileNumberVerificationRouterDataSource> m_dataSource;
    std::weak_ptr<MobileNumberVerificationRouterDataDestination> m_dataDestination;
};
