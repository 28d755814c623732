#include "scenes/ChangePassword/ChangePasswordViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::changePassword, ChangePasswordViewController)

ChangePasswordViewController *ViewController::changePasswordViewController()
{
    return initialise<ChangePasswordViewController>(StoryboardIdentifier::changePassword);
}

ChangePasswordViewController::ChangePasswordViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void ChangePasswordViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ChangePasswordViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
