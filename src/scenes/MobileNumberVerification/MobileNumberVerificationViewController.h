#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"

#include <memory>

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name.
class MobileNumberVerificationViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit MobileNumberVerificationViewController(QWidget *parent = nullptr);

    // Where the opening screen hands over the flow and the sign-in answer.
    [[nodiscard]] MobileNumberVerificationRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationViewController)

    std::shared_ptr<MobileNumberVerificationRouterDataDestination> m_dataDestination;
    std::unique_ptr<MobileNumberVerificationRouter> m_router;
};
