#pragma once

#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailRouter.h"

#include <memory>

class ScheduleOrderDetailInteractor;

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name. Openers hand it
// their data through its router's data destination (see
// ScheduleOrderDetailHandOver.h).
class ScheduleOrderDetailViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ScheduleOrderDetailViewController(QWidget *parent = nullptr);
    ~ScheduleOrderDetailViewController() override;

    [[nodiscard]] ScheduleOrderDetailRouter *router() const { return m_router.get(); }

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailViewController)

    std::shared_ptr<ScheduleOrderDetailInteractor> m_interactor;
    std::unique_ptr<ScheduleOrderDetailRouter> m_router;
};
