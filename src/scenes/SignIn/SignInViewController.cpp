/*
 * Runs the sign-in screen: it builds the form, fills it from remembered credentials, and turns
 * button presses and Return into requests to the interactor in m_output. The interactor's verdicts
 * come back through the presenter as presentLoginCredential, presentLoginResponse and
 * presentPasswordResetResponse, which show an alert on failure or, on success, send the next
 * request or call the router. A sign-in takes two rounds: validateLoginCredential first, then
 * signInUserWithCredential, sent only when the check comes back with NoError. The text-field
 * delegate methods give each row a selected or unselected frame and icon, and keyboard
 * notifications pad the scroll view while the keyboard is up.
 */
#include "scenes/SignIn/SignInViewController.h"

#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/KeyboardHelpers.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/TextFieldHelpers.h"
#include "kit/ViewController.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UISwitch.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "scenes/SignIn/SignInConfigurator.h"
#include "scenes/SignIn/SignInRouter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Ties this class to StoryboardIdentifier::signIn, the identifier signInViewController passes to
// initialise.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::signIn, SignInViewController)

SignInViewController *ViewController::signInViewController()
{
    return initialise<SignInViewController>(StoryboardIdentifier::signIn);
}

NewScreen<SignInRouterDataDestination> SignIn::newScreen()
{
    // The data destination comes from the router, so router() must already be set when initialise
    // returns.
    SignInViewController *screen = ViewController::signInViewController();
    return {screen, screen->router()->dataDestination().get()};
}

bool SignIn::isScreen(const UIViewController *viewController)
{
    // True for this screen or any subclass of it, and false for a null pointer.
    return dynamic_cast<const SignInViewController *>(viewController) != nullptr;
}

namespace {

const QString emailIconName = QStringLiteral("ic_sign_up_email");
const QString passwordIconName = QStringLiteral("ic_sign_up_pass");

QLabel *makeLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

UIButton *makeButton(const QString &objectName, const QString &title, QWidget *parent)
{
    auto *button = new UIButton(parent);
    button->setObjectName(objectName);
    button->setTitle(title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A row frame holding one text field.
QWidget *makeRow(const QString &objectName, UITextField *field, QWidget *parent)
{
    // The row carries the frame that addLayer styles, so the field inside is reparented into it
    // and drawn without a frame of its own.
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    row->setMinimumHeight(44);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    field->setParent(row);
    field->setFrame(false);
    layout->addWidget(field);
    return row;
}

} // namespace

// The eye button exists from construction so that getRightView always has one to hand to
// TextFieldHelpers; it stays hidden here.
SignInViewController::SignInViewController(QWidget *parent)
    : UIViewController(parent)
    , m_eyePasswordButton(new UIButton(this))
{
    setObjectName(QStringLiteral("SignInViewController"));
    m_eyePasswordButton->setObjectName(QStringLiteral("eyePasswordButton"));
    m_eyePasswordButton->hide();
}

SignInViewController::~SignInViewController()
{
    // Observers are also removed here, for a screen destroyed without viewDidDisappear having run.
    removeKeyboardObservers();
}

void SignInViewController::setRouter(std::unique_ptr<SignInRouter> router)
{
    m_router = std::move(router);
}

void SignInViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Hands the screen to the shared configurator. m_output and m_router stay null until they are
    // set, and every handler below checks them before use.
    SignInConfigurator::sharedInstance().configure(this);
}

void SignInViewController::loadLayout()
{
    // Zero margins let the scroll view fill the whole screen.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_signInScrollView = new UIScrollView(this);
    m_signInScrollView->setObjectName(QStringLiteral("signInScrollView"));
    outer->addWidget(m_signInScrollView);

    // The content widget has no parent until setWidget at the end of this method takes it into the
    // scroll view.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("signInContentView"));
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(24, 48, 24, 24);
    form->setSpacing(14);

    m_signInInfoLabel = makeLabel(QStringLiteral("signInInfoLabel"),
                                  StringHelpers::localized(QStringLiteral("SignIn_Info")), content);
    m_signInInfoLabel->setAlignment(Qt::AlignCenter);
    m_signInInfoLabel->setWordWrap(true);
    form->addWidget(m_signInInfoLabel);

    // Created without a parent; makeRow reparents it into its row.
    m_emailIdTextField = new UITextField;
    m_emailIdTextField->setObjectName(QStringLiteral("emailIdTextField"));
    m_emailIdTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("SignIn_Email_Placeholder")));
    m_emailView = makeRow(QStringLiteral("emailView"), m_emailIdTextField, content);
    form->addWidget(m_emailView);

    m_passwordTextField = new UITextField;
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("SignIn_Password_Placeholder")));
    m_passwordView = makeRow(QStringLiteral("passwordView"), m_passwordTextField, content);
    form->addWidget(m_passwordView);

    auto *rememberRow = new QHBoxLayout;
    rememberRow->setSpacing(8);
    m_rememberButton = makeButton(QStringLiteral("rememberButton"), QStringLiteral("\u2610"), content);
    m_rememberButton->setTitle(QStringLiteral("\u2611"), UIButton::State::Selected);
    // Nothing reads this button's state (the switch is what remembers), so
    // it stays out of sight: a check box that does nothing only misleads.
    m_rememberButton->hide();
    m_rememberMeSwitch = new UISwitch(content);
    m_rememberMeSwitch->setObjectName(QStringLiteral("rememberMeSwitch"));
    m_rememberMeLabel = makeLabel(QStringLiteral("rememberMeLabel"),
                                  StringHelpers::localized(QStringLiteral("SignIn_Remember_Me")), content);
    // Wraps to two lines rather than push the row past a narrow screen.
    m_rememberMeLabel->setWordWrap(true);
    // The switch and the box are named by the label beside them, not by a glyph.
    m_rememberMeSwitch->setAccessibleName(m_rememberMeLabel->text());
    m_rememberButton->setAccessibleName(m_rememberMeLabel->text());
    m_forgotPasswordButton = makeButton(QStringLiteral("forgotPasswordButton"),
                                        StringHelpers::localized(QStringLiteral("SignIn_Forgot_Password")), content);
    rememberRow->addWidget(m_rememberMeSwitch);
    // Stretch factor 1 gives the label all spare width, which pushes the forgot-password button to
    // the row's end.
    rememberRow->addWidget(m_rememberMeLabel, 1);
    rememberRow->addWidget(m_rememberButton);
    rememberRow->addWidget(m_forgotPasswordButton);
    form->addLayout(rememberRow);

    m_signInButton = new MVButton(content);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    m_signInButton->setMinimumHeight(44);
    m_signInButton->setFixedHeight(44);
    form->addWidget(m_signInButton);
    // Return in the password field signs in from here.
    KeyboardAccess::setMainButton(this, m_signInButton);

    auto *signUpRow = new QHBoxLayout;
    m_haveAccountLabel = makeLabel(QStringLiteral("haveAccountLabel"),
                                   StringHelpers::localized(QStringLiteral("SignIn_No_Account")), content);
    m_signUpButton = makeButton(QStringLiteral("signUpButton"),
                                StringHelpers::localized(QStringLiteral("SignIn_Sign_Up")), content);
    signUpRow->addStretch(1);
    signUpRow->addWidget(m_haveAccountLabel);
    signUpRow->addWidget(m_signUpButton);
    signUpRow->addStretch(1);
    form->addLayout(signUpRow);
    form->addStretch(1);

    m_signInScrollView->setWidget(content);

    connect(m_signInButton, &QPushButton::clicked, this, &SignInViewController::signInButtonPressed);
    connect(m_signUpButton, &QPushButton::clicked, this, &SignInViewController::signUpButtonPressed);
    connect(m_forgotPasswordButton, &QPushButton::clicked, this, &SignInViewController::forgotPasswordButtonPressed);
    // The lambda passes the remember button itself as sender, so rememberMeButtonPressed flips the
    // button from its own current state.
    connect(m_rememberButton, &QPushButton::clicked, this, [this] { rememberMeButtonPressed(m_rememberButton); });
}

void SignInViewController::viewDidLoad()
{
    // Order matters: the widgets must exist before configureSignInViews styles them and
    // assignStoredCredentails fills them, and the interactor hears of the load last, with the
    // Default flow.
    UIViewController::viewDidLoad();
    loadLayout();
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Sign_In_Title")));
    navigationItem()->setHidesBackButton(true);
    configureSignInViews();
    assignStoredCredentails();
    if (m_output)
        m_output->viewDidLoad(ForgotPasswordFlow::Default);
}

void SignInViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The bar is hidden while this screen shows, and viewWillDisappear shows it again for the
    // screens pushed on top.
    if (UINavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
}

void SignInViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Keyboard observers live only between appearing and disappearing; viewDidDisappear removes
    // them.
    registerForKeyboardNotifications();
    // Stored credentials are read again on every appearance, so the form reflects whatever is
    // stored each time it shows.
    assignStoredCredentails();
}

void SignInViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (UINavigationController *navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
}

void SignInViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    removeKeyboardObservers();
}

SignIn::Credential::Request SignInViewController::requestFromFields() const
{
    // Read fresh on each call, so the sign-in request sent from presentLoginCredential carries the
    // fields as they are at that moment.
    return SignIn::Credential::Request{m_emailIdTextField->text(), m_passwordTextField->text()};
}

void SignInViewController::signInButtonPressed()
{
    validateSignInFields();
}

void SignInViewController::validateSignInFields()
{
    if (m_output)
        m_output->validateLoginCredential(requestFromFields());
}

void SignInViewController::signUpButtonPressed()
{
    if (m_router)
        m_router->navigateToSignUpListScreen();
}

void SignInViewController::forgotPasswordButtonPressed()
{
    // The e-mail is checked here on the screen, not by the interactor; an empty or malformed
    // address shows its alert and sends nothing.
    if (!checkIsValidEmail())
        return;
    // Recorded before the request so the flow is known when the reply arrives.
    m_forgotPasswordFlow = ForgotPasswordFlow::Email;
    if (m_output)
        m_output->resetPassword(ForgotPasswordFlow::Email, m_emailIdTextField->text());
}

bool SignInViewController::checkIsValidEmail()
{
    const QString email = m_emailIdTextField->text();
    if (email.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(
            this, stringRepresentation(SignInCredentialValidationResult::EmailEmpty));
        return false;
    }
    if (!StringHelpers::isEmail(email)) {
        CustomAlertView::sharedInstance().showAppAlertView(
            this, stringRepresentation(SignInCredentialValidationResult::InvaildEmail));
        return false;
    }
    return true;
}

void SignInViewController::rememberMeButtonPressed(UIButton *sender)
{
    // Sets the opposite of the sender's state; the only connection passes m_rememberButton as
    // sender, so the button toggles itself.
    m_rememberButton->setSelectedState(!sender->isSelectedState());
}

void SignInViewController::switchValueDidChange()
{
    // The switch keeps the position the receiver gave it; saveCredentials
    // reads it.
}

void SignInViewController::presentLoginCredential(const SignIn::Credential::Response &response)
{
    // NoError gives an empty message and goes on to the sign-in request; a failed check, such as
    // PasswordLength, shows its localised message and sends nothing.
    const QString message = stringRepresentation(response.result);
    if (!message.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (m_output)
        m_output->signInUserWithCredential(requestFromFields());
}

void SignInViewController::presentLoginResponse(bool isError, const QString &message)
{
    // A failed sign-in shows the message exactly as it came in.
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // A verified user has credentials saved, the device token registered and the inbox container
    // made the window's root; an unverified user goes to the one-time-code screen instead.
    if (MVDataHandler::shared().isUserVerfied()) {
        // Saved while the form's fields can still be read, before the router replaces the window's
        // root.
        saveCredentials();
        if (m_output)
            m_output->registerDeviceTokenForUser();
        if (m_router)
            m_router->navigateToInboxListScreen();
        return;
    }
    if (m_router)
        m_router->navigateToOTPScreen();
}

void SignInViewController::saveCredentials()
{
    MVDataHandler &handler = MVDataHandler::shared();
    // The e-mail is always stored.
    handler.setUserEmail(m_emailIdTextField->text());
    // With the switch off an empty password is stored, so the next assignStoredCredentails finds
    // "" and shows the switch off and the field empty.
    handler.setUserPassword(m_rememberMeSwitch->isOn() ? m_passwordTextField->text() : QString());
}

void SignInViewController::presentPasswordResetResponse(bool isError, const QString &message)
{
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // The alert has an empty title and only the server's message.
    auto *alert = new UIAlertController(QString(""), message, UIAlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("passwordResetAlert"));
    // The OK action holds the screen through a QPointer, so pressing OK after the screen is
    // destroyed does nothing.
    QPointer<SignInViewController> self(this);
    alert->addAction(UIAlertAction{StringHelpers::localized(QStringLiteral("Ok_Button")),
                                   UIAlertAction::Style::Default, [self](const UIAlertAction &) {
                                       if (self && self->m_router)
                                           self->m_router->navigateToResetPasswordScreen();
                                   }});
    present(alert, true);
}

void SignInViewController::didSelectClose()
{
    LogPrinter::printLog(QStringLiteral("didSelectClose is called"), LogType::All);
}

void SignInViewController::didSelectOption(int optionId)
{
    // Any option other than emailOptionTag counts as Mobile.
    m_forgotPasswordFlow =
        optionId == ForgotPasswordView::emailOptionTag ? ForgotPasswordFlow::Email : ForgotPasswordFlow::Mobile;
    LogPrinter::printLog(QStringLiteral("didSelectOption sis calling ")
                             + (*m_forgotPasswordFlow == ForgotPasswordFlow::Email ? QStringLiteral("Email")
                                                                                   : QStringLiteral("Mobile")),
                         LogType::All);
    // The reset request and the move to the one-time-code screen happen together; the navigation
    // does not wait for the reply.
    if (m_output)
        m_output->resetPassword(*m_forgotPasswordFlow, m_emailIdTextField->text());
    if (m_router)
        m_router->navigateToOTPScreen();
}

// The form.

void SignInViewController::configureSignInViews()
{
    const QString body = QStringLiteral("color: %1;");
    // QColor::name() fills %1 in #RRGGBB form.
    m_signInInfoLabel->setStyleSheet(body.arg(AppColors::appThemeColor().name()));
    m_rememberMeLabel->setStyleSheet(body.arg(AppColors::appBodyColor().name()));
    m_haveAccountLabel->setStyleSheet(body.arg(AppColors::appBodyColor().name()));

    // The text-field delegate methods below receive both fields' editing events.
    m_emailIdTextField->setDelegate(this);
    m_passwordTextField->setDelegate(this);

    m_emailIdTextField->setLeftViewMode(UITextField::ViewMode::Always);
    m_passwordTextField->setLeftViewMode(UITextField::ViewMode::Always);
    // Only the password row has a right view, which holds the eye button.
    m_passwordTextField->setRightViewMode(UITextField::ViewMode::Always);

    // ASCII-capable keyboards, Return: Next on the e-mail, Done on the password.
    m_emailIdTextField->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoAutoUppercase);
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhHiddenText | Qt::ImhNoAutoUppercase
                                             | Qt::ImhSensitiveData);

    m_signInButton->setSelected();
    m_signInButton->setCornerRadius();
    m_signInButton->setTitle(StringHelpers::localized(QStringLiteral("Sign_in")));

    m_forgotPasswordButton->setTitleColor(AppColors::appThemeColor());
    m_signUpButton->setTitleColor(AppColors::appThemeColor());

    // UniqueConnection keeps a second call from connecting the slot twice.
    connect(m_rememberMeSwitch, &UISwitch::valueChanged, this, &SignInViewController::switchValueDidChange,
            Qt::UniqueConnection);
}

void SignInViewController::addLayer(QWidget *view, bool isSelected)
{
    TextFieldHelpers::addLayer(view, isSelected);
}

QWidget *SignInViewController::getLeftImageView(const QString &imageName, bool isSelected)
{
    // For example, the e-mail icon gives "ic_sign_up_email_sel.png" when selected and
    // "ic_sign_up_email.png" when not.
    return TextFieldHelpers::getNamedLeftImageView(
        imageName + (isSelected ? QStringLiteral("_sel") : QString()) + QStringLiteral(".png"));
}

QWidget *SignInViewController::getRightView(bool isSelected)
{
    QWidget *container = TextFieldHelpers::getRightView(m_eyePasswordButton, isSelected);
    // Every connection from the eye button to this screen is cut before reconnecting, so repeated
    // calls leave one click handler rather than one per call.
    m_eyePasswordButton->disconnect(this);
    connect(m_eyePasswordButton, &QPushButton::clicked, this, [this] { eyeButtonPressed(m_eyePasswordButton); });
    return container;
}

void SignInViewController::eyeButtonPressed(UIButton *sender)
{
    // Passes both the stored eye button and the sender so the helper can switch the password
    // field's secure entry.
    TextFieldHelpers::eyeButtonPressed(m_eyePasswordButton, sender, m_passwordTextField);
}

void SignInViewController::checkFieldsEmpty()
{
    // Only empty rows fall back to the unselected look; a filled row keeps the look it has.
    if (m_emailIdTextField->text().isEmpty()) {
        addLayer(m_emailView, false);
        m_emailIdTextField->setLeftView(getLeftImageView(emailIconName, false));
    }
    if (m_passwordTextField->text().isEmpty()) {
        addLayer(m_passwordView, false);
        m_passwordTextField->setLeftView(getLeftImageView(passwordIconName, false));
    }
}

void SignInViewController::assignStoredCredentails()
{
    // The remembered password lives in the keychain; "" when none is kept.
    if (const std::optional<QString> password = MVDataHandler::shared().userPassword())
        m_passwordTextField->setText(*password);

    // Whatever the field holds after that decides the switch position and the password row's look.
    if (!m_passwordTextField->text().isEmpty()) {
        m_rememberMeSwitch->setOn(true, true);
        addLayer(m_passwordView, true);
        m_passwordTextField->setLeftView(getLeftImageView(passwordIconName, true));
    } else {
        m_rememberMeSwitch->setOn(false, true);
        addLayer(m_passwordView, false);
        m_passwordTextField->setLeftView(getLeftImageView(passwordIconName, false));
        m_passwordTextField->setRightView(getRightView(false));
    }

    // A missing or non-string value leaves the e-mail field untouched.
    const QVariant email = Repository::device().objectForKey(Repository::DeviceSpecific::email);
    if (email.typeId() == QMetaType::QString)
        m_emailIdTextField->setText(email.toString());

    // The e-mail row is marked selected whenever the field ends up with text, whether stored or
    // typed.
    const bool hasEmail = !m_emailIdTextField->text().isEmpty();
    addLayer(m_emailView, hasEmail);
    m_emailIdTextField->setLeftView(getLeftImageView(emailIconName, hasEmail));
}

void SignInViewController::registerForKeyboardNotifications()
{
    // The same handler serves both the show and hide notifications; adjustForKeyboard tells them
    // apart by name.
    const auto adjust = [this](const Notification &notification) { adjustForKeyboard(notification); };
    KeyboardHelpers::addKeyboardObservers(this, adjust, adjust);
}

void SignInViewController::removeKeyboardObservers()
{
    KeyboardHelpers::removeKeyboardObservers(this);
}

void SignInViewController::adjustForKeyboard(const Notification &notification)
{
    // The height is what counts.
    const QRectF converted = KeyboardHelpers::keyboardFrame(notification, this);
    QMarginsF inset;
    // For example, a keyboard 300 tall gives a bottom inset of 410; on will-hide the empty margins
    // put the inset back to zero.
    if (notification.name != KeyboardNotifications::willHideName)
        inset = QMarginsF(0, 0, 0, converted.height() + 110);
    m_signInScrollView->setContentInset(inset);
    // The scroll indicators follow the same inset as the content.
    m_signInScrollView->setScrollIndicatorInsets(m_signInScrollView->contentInset());
}

bool SignInViewController::textFieldShouldBeginEditing(UITextField *textField)
{
    // Editing may always begin.
    Q_UNUSED(textField)
    return true;
}

void SignInViewController::textFieldDidBeginEditing(UITextField *textField)
{
    // Runs first so the other row, if empty, loses its selected look before this row gains it.
    checkFieldsEmpty();
    if (textField == m_emailIdTextField) {
        addLayer(m_emailView, true);
        m_emailIdTextField->setLeftView(getLeftImageView(emailIconName, true));
    } else if (textField == m_passwordTextField) {
        addLayer(m_passwordView, true);
        m_passwordTextField->setLeftView(getLeftImageView(passwordIconName, true));
    }
}

void SignInViewController::textFieldDidEndEditing(UITextField *textField)
{
    Q_UNUSED(textField)
    // A window being closed takes the focus away too; its rows no longer
    // need a look, and replacing their icons then is unsafe.
    if (window()->isHidden())
        return;
    // Resets the look of any row left empty once editing ends.
    checkFieldsEmpty();
}

bool SignInViewController::textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                                           const QString &replacement)
{
    // Every edit is accepted as typed.
    Q_UNUSED(textField)
    Q_UNUSED(position)
    Q_UNUSED(length)
    Q_UNUSED(replacement)
    return true;
}

bool SignInViewController::textFieldShouldReturn(UITextField *textField)
{
    checkFieldsEmpty();
    if (textField == m_emailIdTextField) {
        // Return on the e-mail field moves focus to the password field and returns false.
        m_passwordTextField->becomeFirstResponder();
        return false;
    }
    // Return on the password field closes the keyboard and runs the same check as the sign-in
    // button.
    textField->resignFirstResponder();
    validateSignInFields();
    return true;
}
