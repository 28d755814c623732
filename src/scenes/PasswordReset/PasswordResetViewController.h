#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/PasswordReset/PasswordResetRouter.h"

#include <memory>

class PasswordResetInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// PasswordResetHandOver.h).
class PasswordResetViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit PasswordResetViewController(QWidget *parent = nullptr);
    ~PasswordResetViewController() override;

    [[nodiscard]] PasswordResetRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(PasswordResetViewController)

    std::shared_ptr<PasswordResetInteractor> m_interactor;
    std::unique_ptr<PasswordResetRouter> m_router;
};
