#include "scenes/Inbox/MVInboxListViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::inboxList, MVInboxListViewController)

MVInboxListViewController *ViewController::inboxListViewController()
{
    return initialise<MVInboxListViewController>(StoryboardIdentifier::inboxList);
}

MVInboxListViewController::MVInboxListViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void MVInboxListViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("MVInboxListViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
