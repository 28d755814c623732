#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/ChangePassword/ChangePasswordRouter.h"

#include <memory>

class ChangePasswordInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// ChangePasswordHandOver.h).
class ChangePasswordViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ChangePasswordViewController(QWidget *parent = nullptr);
    ~ChangePasswordViewController() override;

    [[nodiscard]] ChangePasswordRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ChangePasswordViewController)

    std::shared_ptr<ChangePasswordInteractor> m_interactor;
    std::unique_ptr<ChangePasswordRouter> m_router;
};
