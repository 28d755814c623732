#include "scenes/ChangePassword/ChangePasswordViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/ChangePassword/ChangePasswordInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::changePassword, ChangePasswordViewController)

ChangePasswordViewController *ViewController::changePasswordViewController()
{
    return initialise<ChangePasswordViewController>(StoryboardIdentifier::changePassword);
}

NewScreen<ChangePasswordRouterDataDestination> ChangePassword::newScreen()
{
    ChangePasswordViewController *screen = ViewController::changePasswordViewController();
    return {screen, screen->router()->dataDestination().get()};
}

ChangePasswordViewController::ChangePasswordViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<ChangePasswordInteractor>())
    , m_router(std::make_unique<ChangePasswordRouter>(m_interactor))
{
}

ChangePasswordViewController::~ChangePasswordViewController() = default;

void ChangePasswordViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ChangePasswordViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
