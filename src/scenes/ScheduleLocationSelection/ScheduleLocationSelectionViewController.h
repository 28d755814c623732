#pragma once

#include "core/Order.h"
#include "platform/ui/UIViewController.h"

#include <optional>

// A minimal stand-in for the screen until its scene is built: the right
// class, made by the factory, showing the screen's name.
class ScheduleLocationSelectionViewController : public UIViewController
{
    Q_OBJECT
public:
    explicit ScheduleLocationSelectionViewController(QWidget *parent = nullptr);

    // The order to schedule, set by the opener before the push.
    std::optional<Order> scheduledOrder;

protected:
    void viewDidLoad() override;

private:
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionViewController)
};
