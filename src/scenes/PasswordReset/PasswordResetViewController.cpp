#include "scenes/PasswordReset/PasswordResetViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/PasswordReset/PasswordResetInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::passwordReset, PasswordResetViewController)

PasswordResetViewController *ViewController::passwordResetViewController()
{
    return initialise<PasswordResetViewController>(StoryboardIdentifier::passwordReset);
}

NewScreen<PasswordResetRouterDataDestination> PasswordReset::newScreen()
{
    PasswordResetViewController *screen = ViewController::passwordResetViewController();
    return {screen, screen->router()->dataDestination().get()};
}

PasswordResetViewController::PasswordResetViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<PasswordResetInteractor>())
    , m_router(std::make_unique<PasswordResetRouter>(m_interactor))
{
}

PasswordResetViewController::~PasswordResetViewController() = default;

void PasswordResetViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("PasswordResetViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
