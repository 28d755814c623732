#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::googlePlaceSearch, GooglePlaceSearchViewController)

GooglePlaceSearchViewController *ViewController::googlePlaceSearchViewController()
{
    return initialise<GooglePlaceSearchViewController>(StoryboardIdentifier::googlePlaceSearch);
}

UIViewController *GooglePlaceSearch::newScreen()
{
    return ViewController::googlePlaceSearchViewController();
}

GooglePlaceSearchViewController::GooglePlaceSearchViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void GooglePlaceSearchViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("GooglePlaceSearchViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
