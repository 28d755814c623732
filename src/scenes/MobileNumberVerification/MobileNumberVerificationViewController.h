#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"

#include <memory>

class MobileNumberVerificationInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// MobileNumberVerificationHandOver.h).
class MobileNumberVerificationViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit MobileNumberVerificationViewController(QWidget *parent = nullptr);
    ~MobileNumberVerificationViewController() override;

    [[nodiscard]] MobileNumberVerificationRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationViewController)

    std::shared_ptr<MobileNumberVerificationInteractor> m_interactor;
    std::unique_ptr<MobileNumberVerificationRouter> m_router;
};
