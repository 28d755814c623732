#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::numberVerification, MobileNumberVerificationViewController)

MobileNumberVerificationViewController *ViewController::numberVerificationViewController()
{
    return initialise<MobileNumberVerificationViewController>(StoryboardIdentifier::numberVerification);
}

NewScreen<MobileNumberVerificationRouterDataDestination> MobileNumberVerification::newScreen()
{
    MobileNumberVerificationViewController *screen = ViewController::numberVerificationViewController();
    return {screen, screen->router()->dataDestination().get()};
}

MobileNumberVerificationViewController::MobileNumberVerificationViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<MobileNumberVerificationInteractor>())
    , m_router(std::make_unique<MobileNumberVerificationRouter>(m_interactor))
{
}

MobileNumberVerificationViewController::~MobileNumberVerificationViewController() = default;

void MobileNumberVerificationViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("MobileNumberVerificationViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
