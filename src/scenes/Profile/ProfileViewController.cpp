#include "scenes/Profile/ProfileViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::profile, ProfileViewController)

ProfileViewController *ViewController::profileViewController()
{
    return initialise<ProfileViewController>(StoryboardIdentifier::profile);
}

ProfileViewController::ProfileViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void ProfileViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ProfileViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
