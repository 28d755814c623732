#include "scenes/SignIn/SignInViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::signIn, SignInViewController)

SignInViewController *ViewController::signInViewController()
{
    return initialise<SignInViewController>(StoryboardIdentifier::signIn);
}

SignInViewController::SignInViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void SignInViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("SignInViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
