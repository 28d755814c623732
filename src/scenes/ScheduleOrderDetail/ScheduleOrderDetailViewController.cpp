#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleOrderDetail, ScheduleOrderDetailViewController)

ScheduleOrderDetailViewController *ViewController::scheduleOrderDetailViewController()
{
    return initialise<ScheduleOrderDetailViewController>(StoryboardIdentifier::scheduleOrderDetail);
}

ScheduleOrderDetailViewController::ScheduleOrderDetailViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void ScheduleOrderDetailViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleOrderDetailViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
