#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleLocationSelection, ScheduleLocationSelectionViewController)

ScheduleLocationSelectionViewController *ViewController::scheduleLocationViewController()
{
    return initialise<ScheduleLocationSelectionViewController>(StoryboardIdentifier::scheduleLocationSelection);
}

ScheduleLocationSelectionViewController::ScheduleLocationSelectionViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void ScheduleLocationSelectionViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleLocationSelectionViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
