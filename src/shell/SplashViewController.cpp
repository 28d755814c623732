#include "shell/SplashViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::splash, SplashViewController)

SplashViewController *ViewController::splashViewController()
{
    return initialise<SplashViewController>(StoryboardIdentifier::splash);
}

SplashViewController::SplashViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void SplashViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("SplashViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
