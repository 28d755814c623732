#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::slideMenu, LeftSlideMenuViewController)

LeftSlideMenuViewController *ViewController::slideMenuViewController()
{
    return initialise<LeftSlideMenuViewController>(StoryboardIdentifier::slideMenu);
}

LeftSlideMenuViewController::LeftSlideMenuViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void LeftSlideMenuViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("LeftSlideMenuViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
