#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/ScheduleInformation/ScheduleInformationInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleInfo, ScheduleInformationViewController)

ScheduleInformationViewController *ViewController::scheduleInfoViewController()
{
    return initialise<ScheduleInformationViewController>(StoryboardIdentifier::scheduleInfo);
}

NewScreen<ScheduleInformationRouterDataDestination> ScheduleInformation::newScreen()
{
    ScheduleInformationViewController *screen = ViewController::scheduleInfoViewController();
    return {screen, screen->router()->dataDestination().get()};
}

ScheduleInformationViewController::ScheduleInformationViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<ScheduleInformationInteractor>())
    , m_router(std::make_unique<ScheduleInformationRouter>(m_interactor))
{
}

ScheduleInformationViewController::~ScheduleInformationViewController() = default;

void ScheduleInformationViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleInformationViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
