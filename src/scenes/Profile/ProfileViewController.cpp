#include "scenes/Profile/ProfileViewController.h"

#include "kit/StoryboardRegistry.h"
#include "kit/ViewController.h"
#include "scenes/Profile/ProfileInteractor.h"

#include <QLabel>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::profile, ProfileViewController)

ProfileViewController *ViewController::profileViewController()
{
    return initialise<ProfileViewController>(StoryboardIdentifier::profile);
}

NewScreen<ProfileRouterDataDestination> Profile::newScreen()
{
    ProfileViewController *screen = ViewController::profileViewController();
    return {screen, screen->router()->dataDestination().get()};
}

ProfileViewController::ProfileViewController(QWidget *parent)
    : UIViewController(parent)
    , m_interactor(std::make_shared<ProfileInteractor>())
    , m_router(std::make_unique<ProfileRouter>(m_interactor))
{
}

ProfileViewController::~ProfileViewController() = default;

void ProfileViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("ProfileViewController"), this);
    label->setObjectName(QStringLiteral("placeholderLabel"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
