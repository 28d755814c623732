#include "scenes/RemotePage/RemotePageViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::remotePage, RemotePageViewController)

RemotePageViewController *ViewController::remotePageViewController()
{
    return initialise<RemotePageViewController>(StoryboardIdentifier::remotePage);
}

RemotePageViewController::RemotePageViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void RemotePageViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("RemotePageViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
