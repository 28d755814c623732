#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleLocationSelection, ScheduleLocationSelectionViewController)

ScheduleLocationSelectionViewController *ViewController::scheduleLocationViewController()
{
    return initialise<ScheduleLocationSelectionViewController>(StoryboardIdentifier::scheduleLocationSelection);
}

NewScreen<ScheduleLocationSelectionRouterDataDestination> ScheduleLocationSelection::newScreen()
{
    ScheduleLocationSelectionViewController *screen = ViewController::scheduleLocationViewController();
    return {screen, screen->router()->dataDestination().get()};
}

bool ScheduleLocationSelection::isScreen(const UIViewController *viewController)
{
    return dynamic_cast<const ScheduleLocationSelectionViewController *>(viewController) != nullptr;
}

ScheduleLocationSelectionViewController::ScheduleLocationSelectionViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<ScheduleLocationSelectionInteractor>())
    , m_router(std::make_unique<ScheduleLocationSelectionRouter>(m_interactor))
{
}

ScheduleLocationSelectionViewController::~ScheduleLocationSelectionViewController() = default;

void ScheduleLocationSelectionViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleLocationSelectionViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
