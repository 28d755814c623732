#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/Profile/ProfileRouter.h"

#include <memory>

class ProfileInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// ProfileHandOver.h).
class ProfileViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ProfileViewController(QWidget *parent = nullptr);
    ~ProfileViewController() override;

    [[nodiscard]] ProfileRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ProfileViewController)

    std::shared_ptr<ProfileInteractor> m_interactor;
    std::unique_ptr<ProfileRouter> m_router;
};
