#include "scenes/PasswordReset/PasswordResetViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::passwordReset, PasswordResetViewController)

PasswordResetViewController *ViewController::passwordResetViewController()
{
    return initialise<PasswordResetViewController>(StoryboardIdentifier::passwordReset);
}

PasswordResetViewController::PasswordResetViewController(QWidget *parent)
    : UIViewController(parent)
    , m_dataDestination(std::make_shared<PasswordResetRouterDataDestination>())
    , m_router(std::make_unique<PasswordResetRouter>(m_dataDestination))
{
}

void PasswordResetViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("PasswordResetViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
