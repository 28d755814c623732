#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/PasswordReset/PasswordResetRouter.h"

#include <memory>

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name.
class PasswordResetViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit PasswordResetViewController(QWidget *parent = nullptr);

    // Where the sign-in screen hands over the e-mail.
    [[nodiscard]] PasswordResetRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(PasswordResetViewController)

    std::shared_ptr<PasswordResetRouterDataDestination> m_dataDestination;
    std::unique_ptr<PasswordResetRouter> m_router;
};
