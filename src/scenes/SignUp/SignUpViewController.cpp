#include "scenes/SignUp/SignUpViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::signUp, SignUpViewController)

SignUpViewController *ViewController::signUpViewController()
{
    return initialise<SignUpViewController>(StoryboardIdentifier::signUp);
}

SignUpViewController::SignUpViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void SignUpViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("SignUpViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
