#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::numberVerification, MobileNumberVerificationViewController)

MobileNumberVerificationViewController *ViewController::numberVerificationViewController()
{
    return initialise<MobileNumberVerificationViewController>(StoryboardIdentifier::numberVerification);
}

MobileNumberVerificationViewController::MobileNumberVerificationViewController(QWidget *parent)
    : UIViewController(parent)
    , m_dataDestination(std::make_shared<MobileNumberVerificationRouterDataDestination>())
    , m_router(std::make_unique<MobileNumberVerificationRouter>(m_dataDestination))
{
}

void MobileNumberVerificationViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("MobileNumberVerificationViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
