#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleInfo, ScheduleInformationViewController)

ScheduleInformationViewController *ViewController::scheduleInfoViewController()
{
    return initialise<ScheduleInformationViewController>(StoryboardIdentifier::scheduleInfo);
}

ScheduleInformationViewController::ScheduleInformationViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void ScheduleInformationViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleInformationViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
