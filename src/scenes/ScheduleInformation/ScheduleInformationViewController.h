#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationRouter.h"

#include <memory>

class ScheduleInformationInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// ScheduleInformationHandOver.h).
class ScheduleInformationViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ScheduleInformationViewController(QWidget *parent = nullptr);
    ~ScheduleInformationViewController() override;

    [[nodiscard]] ScheduleInformationRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ScheduleInformationViewController)

    std::shared_ptr<ScheduleInformationInteractor> m_interactor;
    std::unique_ptr<ScheduleInformationRouter> m_router;
};
