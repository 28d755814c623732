#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionRouter.h"

#include <memory>

class ScheduleLocationSelectionInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// ScheduleLocationSelectionHandOver.h).
class ScheduleLocationSelectionViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ScheduleLocationSelectionViewController(QWidget *parent = nullptr);
    ~ScheduleLocationSelectionViewController() override;

    [[nodiscard]] ScheduleLocationSelectionRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionViewController)

    std::shared_ptr<ScheduleLocationSelectionInteractor> m_interactor;
    std::unique_ptr<ScheduleLocationSelectionRouter> m_router;
};
