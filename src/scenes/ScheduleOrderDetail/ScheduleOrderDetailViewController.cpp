#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::scheduleOrderDetail, ScheduleOrderDetailViewController)

ScheduleOrderDetailViewController *ViewController::scheduleOrderDetailViewController()
{
    return initialise<ScheduleOrderDetailViewController>(StoryboardIdentifier::scheduleOrderDetail);
}

NewScreen<ScheduleOrderDetailRouterDataDestination> ScheduleOrderDetail::newScreen()
{
    ScheduleOrderDetailViewController *screen = ViewController::scheduleOrderDetailViewController();
    return {screen, screen->router()->dataDestination().get()};
}

ScheduleOrderDetailViewController::ScheduleOrderDetailViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<ScheduleOrderDetailInteractor>())
    , m_router(std::make_unique<ScheduleOrderDetailRouter>(m_interactor))
{
}

ScheduleOrderDetailViewController::~ScheduleOrderDetailViewController() = default;

void ScheduleOrderDetailViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ScheduleOrderDetailViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
