#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::trackingOrderTimeline, TrackingOrderTimelineViewController)

TrackingOrderTimelineViewController *ViewController::trackingOrderTimelineViewController()
{
    return initialise<TrackingOrderTimelineViewController>(StoryboardIdentifier::trackingOrderTimeline);
}

TrackingOrderTimelineViewController::TrackingOrderTimelineViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void TrackingOrderTimelineViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("TrackingOrderTimelineViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
