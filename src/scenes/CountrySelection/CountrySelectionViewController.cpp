#include "scenes/CountrySelection/CountrySelectionViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::countrySelection, CountrySelectionViewController)

CountrySelectionViewController *ViewController::countrySelectionViewController()
{
    return initialise<CountrySelectionViewController>(StoryboardIdentifier::countrySelection);
}

CountrySelectionViewController::CountrySelectionViewController(QWidget *parent)
    : UIViewController(parent)
{
}

void CountrySelectionViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("CountrySelectionViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
