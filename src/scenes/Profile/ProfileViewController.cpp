/*
 * Builds the profile screen, fills it from the presenter, and passes the receiver's switch flips
 * and button presses to the interactor and the router. awakeFromNib wires the scene; viewDidLoad
 * builds the layout and configures the views; the profile is then requested once, at the first
 * appearance. m_settingsUnsaved ties the switches to the Save button: a flip sets it and enables
 * Save, a successful save clears it, and the next appearance disables Save again if it is clear.
 */
#include "scenes/Profile/ProfileViewController.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/VerificationBadge.h"
#include "kit/ViewController.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UISwitch.h"
#include "platform/kits/floatinglabel/FloatingLabelTextField.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/ViewTags.h"
#include "scenes/Profile/ProfileConfigurator.h"
#include "scenes/Profile/ProfileRouter.h"

#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::profile, ProfileViewController)

ProfileViewController *ViewController::profileViewController()
{
    return initialise<ProfileViewController>(StoryboardIdentifier::profile);
}

NewScreen<ProfileRouterDataDestination> Profile::newScreen()
{
    ProfileViewController *screen = ViewController::profileViewController();
    // The second member is the interactor in its data-destination role, as the configurator wires
    // it.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// The masked password: the screen never knows the real one.
const QString passwordMask = QStringLiteral("*******");

// A fixed height that makeButton gives to both buttons.
constexpr int buttonHeight = 44;

void setBackground(QWidget *view, const QColor &color)
{
    // Without autoFillBackground, Qt does not paint the palette's Window colour, so the grey would
    // not show.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
}

FloatingLabelTextField *makeField(const QString &objectName, QWidget *parent)
{
    // The field is parented to the content widget, which owns it; the layout only positions it.
    auto *field = new FloatingLabelTextField(parent);
    field->setObjectName(objectName);
    return field;
}

MVButton *makeButton(const QString &objectName, QWidget *parent)
{
    auto *button = new MVButton(parent);
    button->setObjectName(objectName);
    button->setFixedHeight(buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ProfileViewController::ProfileViewController(QWidget *parent)
    : UIViewController(parent)
    , m_verifyEmailButton(new VerificationBadge(this))
{
    setObjectName(QStringLiteral("ProfileViewController"));
    m_verifyEmailButton->setObjectName(QStringLiteral("verifyEmailButton"));
    m_verifyEmailButton->hide();
}

ProfileViewController::~ProfileViewController() = default;

void ProfileViewController::setRouter(std::unique_ptr<ProfileRouter> router)
{
    m_router = std::move(router);
}

void ProfileViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    ProfileConfigurator::sharedInstance().configure(this);
}

// The screen's "storyboard": one scrolling column of the five fields, the
// two settings rows and the two buttons.
void ProfileViewController::loadLayout()
{
    // The layout sits on the screen itself with zero margins, so the scroll view fills it edge to
    // edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_profileScrollView = new UIScrollView(this);
    m_profileScrollView->setObjectName(QStringLiteral("profileScrollView"));
    m_profileScrollView->setFrameShape(QFrame::NoFrame);
    outer->addWidget(m_profileScrollView);

    // Made without a parent; setWidget at the end of loadLayout hands it to the scroll view.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("profileContentView"));
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 20, 20, 24);
    form->setSpacing(12);

    m_firstNameTextField = makeField(QStringLiteral("firstNameTextField"), content);
    m_lastNameTextField = makeField(QStringLiteral("lastNameTextField"), content);
    m_phoneTextField = makeField(QStringLiteral("phoneTextField"), content);
    m_emailTextField = makeField(QStringLiteral("emailTextField"), content);
    m_passwordTextField = makeField(QStringLiteral("passwordTextField"), content);
    // The loop order is the on-screen order, top to bottom.
    for (FloatingLabelTextField *field :
         {m_firstNameTextField, m_lastNameTextField, m_phoneTextField, m_emailTextField, m_passwordTextField})
        form->addWidget(field);

    form->addSpacing(8);
    m_soundSettingView = new AppSettingsView(content);
    m_soundSettingView->setObjectName(QStringLiteral("soundSettingView"));
    form->addWidget(m_soundSettingView);
    m_notifictaionSettingView = new AppSettingsView(content);
    m_notifictaionSettingView->setObjectName(QStringLiteral("notifictaionSettingView"));
    form->addWidget(m_notifictaionSettingView);

    form->addSpacing(12);
    m_saveButton = makeButton(QStringLiteral("saveButton"), content);
    form->addWidget(m_saveButton);
    m_changePasswordButton = makeButton(QStringLiteral("changePasswordButton"), content);
    form->addWidget(m_changePasswordButton);
    form->addStretch(1);

    m_profileScrollView->setWidget(content);

    connect(m_saveButton, &QPushButton::clicked, this, &ProfileViewController::saveButtonPressed);
    connect(m_changePasswordButton, &QPushButton::clicked, this, &ProfileViewController::changePasswordButtonPressed);
}

void ProfileViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The layout must exist before the backgrounds and configureViews, which use its widgets.
    loadLayout();
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Profile_Title")));
    setBackground(this, AppColors::appLightGreyColor());
    // The viewport and the content widget paint their own backgrounds, so each needs the grey as
    // well, or the default colour would show through.
    setBackground(m_profileScrollView->viewport(), AppColors::appLightGreyColor());
    if (QWidget *content = m_profileScrollView->widget())
        setBackground(content, AppColors::appLightGreyColor());
    configureViews();
    // The side menu makes the screen when the container is built; the
    // profile is asked for when the screen first comes on screen, not
    // behind the orders.
    if (appearance() == Appearance::Appearing || appearance() == Appearance::Appeared)
        getUserProfile();
    else
        m_profileRequestPending = true;
}

void ProfileViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Chosen again from the menu, or back from changing the password: Save
    // is offered for a change still to be saved, not for one already saved.
    if (!m_settingsUnsaved) {
        // The look and the click state are set together, as in configureViews; didSelectAppSetting
        // turns both back on.
        m_saveButton->disabled();
        m_saveButton->setEnabled(false);
    }
    // The flag is cleared before the request, so later appearances do not ask again.
    if (m_profileRequestPending) {
        m_profileRequestPending = false;
        getUserProfile();
    }
}

void ProfileViewController::getUserProfile()
{
    // Before the scene is wired there is no output and the call does nothing; nothing retries it.
    if (m_output)
        m_output->getUserProfile();
}

void ProfileViewController::configureViews()
{
    configureTextFieldProperties(m_firstNameTextField, QStringLiteral("First_Name"));
    configureTextFieldProperties(m_lastNameTextField, QStringLiteral("Last_Name"));
    configureTextFieldProperties(m_phoneTextField, QStringLiteral("Phone"));
    configureTextFieldProperties(m_emailTextField, QStringLiteral("Email"));
    configureTextFieldProperties(m_passwordTextField, QStringLiteral("Password"));
    // Set after configureTextFieldProperties, because that call clears the text.
    m_passwordTextField->setText(passwordMask);

    // Unverified until a profile says otherwise.
    m_emailTextField->setRightViewMode(UITextField::ViewMode::Always);
    // There is a single badge widget; getRightView changes its state and returns the same one each
    // time.
    m_emailTextField->setRightView(getRightView(false));

    m_soundSettingView->setDelegate(this);
    m_notifictaionSettingView->setDelegate(this);
    // The rows say what they are from the start, with the values the
    // interactor holds until a profile comes (both on): a flip before any
    // profile is shown, or after the first load failed, is still a change
    // of the setting its row names.
    showSettings(true, true);

    // Save stays off until a switch is flipped.
    m_saveButton->disabled();
    m_saveButton->setEnabled(false);
    m_saveButton->setTitle(StringHelpers::localized(QStringLiteral("Save_Button")));
    m_saveButton->setCornerRadius();

    m_changePasswordButton->deSelected();
    m_changePasswordButton->setTitle(StringHelpers::localized(QStringLiteral("Change_Password")));
    m_changePasswordButton->setCornerRadius();
}

void ProfileViewController::configureTextFieldProperties(FloatingLabelTextField *textField, const QString &title)
{
    // The same localized text serves as both placeholder and floating title.
    const QString text = StringHelpers::localized(title);
    textField->setPlaceholder(text);
    textField->setTitle(text);
    textField->setText(QString());
    textField->setTintColor(Qt::black);
    textField->setTextColor(AppColors::appGreyTextColor());
    textField->setLineColor(AppColors::appGreyTextColor());
    textField->setSelectedTitleColor(AppColors::appBodyColor());
    textField->setSelectedLineColor(AppColors::appGreyTextColor());
    textField->setLineHeight(1.0);
    // Read-only: the receiver cannot edit the account here.
    textField->setEnabled(false);
    textField->setSelectedLineHeight(1.0);
}

QWidget *ProfileViewController::getRightView(bool isVerified)
{
    m_verifyEmailButton->setVerified(isVerified);
    m_verifyEmailButton->show();
    return m_verifyEmailButton;
}

void ProfileViewController::changePasswordButtonPressed()
{
    // Without a router the press does nothing.
    if (m_router)
        m_router->navigateToChangePassword();
}

void ProfileViewController::saveButtonPressed()
{
    // The interactor sends the values it holds, which come from the last profile shown and are
    // updated by every flip.
    if (m_output)
        m_output->saveMobileConfig();
}

void ProfileViewController::presentGetProfileResponse(const std::optional<FormattedProfile> &response, bool isError,
                                                      const QString &message)
{
    if (isError) {
        // The alert appears, but the fields keep what they showed before.
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // Without an error and without a profile there is nothing to update.
    if (!response)
        return;
    m_firstNameTextField->setText(response->first_name);
    m_lastNameTextField->setText(response->last_name);
    m_phoneTextField->setText(response->phone);
    m_emailTextField->setText(response->email);
    if (m_verifyEmailButton)
        m_verifyEmailButton->setVerified(response->isEmailVerfied.value_or(false));

    // A setting the presenter left absent shows as on, the same default the interactor starts
    // with.
    showSettings(response->sound.value_or(true), response->notifications.value_or(true));
}

void ProfileViewController::showSettings(bool sound, bool notifications)
{
    // Shown from code: the rows do not report these to the delegate.
    m_soundSettingView->setData(AppSettingsType::SOUND, sound);
    m_notifictaionSettingView->setData(AppSettingsType::NOTIFICATION, notifications);
    // Keeps the interactor in step with the rows, since setData never reaches didSelectAppSetting;
    // a save right after a load sends what the rows show.
    if (m_output) {
        m_output->setMobileSettingsConfig(AppSettingsType::SOUND, sound);
        m_output->setMobileSettingsConfig(AppSettingsType::NOTIFICATION, notifications);
    }
}

void ProfileViewController::presentSaveProfileResponse(bool isError, const QString &message)
{
    // A failed save keeps the change marked as unsaved, so Save is still offered at the next
    // appearance; the message is shown either way.
    if (!isError)
        m_settingsUnsaved = false;
    CustomAlertView::sharedInstance().showAppAlertView(this, message);
}

void ProfileViewController::didSelectAppSetting(UISwitch *settingSwitch)
{
    m_settingsUnsaved = true;
    m_saveButton->setSelected();
    m_saveButton->setEnabled(true);
    // The switch's tag, set by setData, is compared with SOUND's tag, and any other tag counts as
    // NOTIFICATION. For example, the sound row's switch matches, and the notification row's does
    // not.
    const AppSettingsType type = ViewTags::tag(settingSwitch) == AppSettingsType(AppSettingsType::SOUND).tag()
                                     ? AppSettingsType::SOUND
                                     : AppSettingsType::NOTIFICATION;
    if (m_output)
        m_output->setMobileSettingsConfig(type, settingSwitch->isOn());
}
