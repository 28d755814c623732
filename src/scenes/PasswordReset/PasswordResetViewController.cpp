/*
 * Builds the password-reset screen in code and passes its taps to the interactor through m_output;
 * the interactor's results come back as presenter output. A password change takes two rounds:
 * verifyButtonPressed asks for validation, presentMobileVerifyOTPResponse sends the reset only
 * when validation yields no message, and presentVerifyOTPResponse shows the answer. viewDidLoad
 * must build the widgets before configureMobileVerifyViews styles them. The timer, done-bar and
 * alert callbacks hold the screen through QPointer, so they do nothing once it is gone.
 */
#include "scenes/PasswordReset/PasswordResetViewController.h"

#include "core/MVDataHandler.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CodeScreenHelpers.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/TextFieldHelpers.h"
#include "kit/UserInputType.h"
#include "kit/ViewController.h"
#include "platform/controls/UIToolbar.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewTags.h"
#include "scenes/PasswordReset/PasswordResetConfigurator.h"
#include "scenes/PasswordReset/PasswordResetRouter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Registers the class under the same identifier that initialise uses below to create it.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::passwordReset, PasswordResetViewController)

PasswordResetViewController *ViewController::passwordResetViewController()
{
    return initialise<PasswordResetViewController>(StoryboardIdentifier::passwordReset);
}

NewScreen<PasswordResetRouterDataDestination> PasswordReset::newScreen()
{
    // router() is dereferenced without a check, so the configurator must already have set it while
    // the screen was being created.
    PasswordResetViewController *screen = ViewController::passwordResetViewController();
    // lock() returns a temporary shared pointer, so the raw pointer handed out stays valid only
    // while some other owner keeps the destination alive.
    return {screen, screen->router()->dataDestination().get()};
}

// The timer and the eye button are parented to the screen, so Qt deletes them with it. The eye
// button is made once here because getRightView reuses the same button every time it is called.
PasswordResetViewController::PasswordResetViewController(QWidget *parent)
    : UIViewController(parent)
    , m_timer(new Timer(this))
    , m_eyePasswordButton(new UIButton(this))
{
    setObjectName(QStringLiteral("PasswordResetViewController"));
    m_eyePasswordButton->setObjectName(QStringLiteral("eyePasswordButton"));
    // Stays hidden until TextFieldHelpers places it in the password field's right view.
    m_eyePasswordButton->hide();
}

PasswordResetViewController::~PasswordResetViewController() = default;

void PasswordResetViewController::setRouter(std::unique_ptr<PasswordResetRouter> router)
{
    m_router = std::move(router);
}

void PasswordResetViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Wires the output and the router. This has to happen before viewDidLoad, which calls
    // m_output, and before newScreen reads router().
    PasswordResetConfigurator::sharedInstance().configure(this);
}

void PasswordResetViewController::loadLayout()
{
    // Parenting the layout to the screen installs it as the screen's layout.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 32, 24, 24);
    layout->setSpacing(16);

    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    layout->addWidget(m_infoLabel);

    m_OTPTextField = new UITextField(this);
    m_OTPTextField->setObjectName(QStringLiteral("OTPTextField"));
    ViewTags::setTag(m_OTPTextField, codeFieldTag);
    m_OTPTextField->setFrame(false);
    m_OTPTextField->setFixedHeight(48);
    m_OTPTextField->setAlignment(Qt::AlignCenter);
    m_OTPTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("OTP_Placeholder")),
                                   AppColors::appPlaceHolderColor());
    QFont codeFont = m_OTPTextField->font();
    // The code is drawn 1.4 times the default size, so a 10 pt font becomes 14 pt, with 4 px
    // between digits to keep the six digits apart.
    codeFont.setPointSizeF(codeFont.pointSizeF() * 1.4);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_OTPTextField->setFont(codeFont);
    // Digits-only hints only shape the on-screen keyboard. Typed input is still filtered in
    // textFieldShouldChangeCharacters.
    m_OTPTextField->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    layout->addWidget(m_OTPTextField);

    m_doneBar = new UIToolbar(this);
    m_doneBar->setObjectName(QStringLiteral("doneBar"));
    layout->addWidget(m_doneBar);

    m_passwordView = new QWidget(this);
    m_passwordView->setObjectName(QStringLiteral("passwordView"));
    auto *passwordRow = new QHBoxLayout(m_passwordView);
    passwordRow->setContentsMargins(0, 0, 0, 0);
    m_passwordTextField = new UITextField(m_passwordView);
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    // The tags let checkFieldsEmpty and the delegate callbacks tell the two fields apart without
    // comparing pointers.
    ViewTags::setTag(m_passwordTextField, passwordFieldTag);
    m_passwordTextField->setFrame(false);
    m_passwordTextField->setFixedHeight(44);
    m_passwordTextField->setTextMargins(4, 0, 4, 0);
    passwordRow->addWidget(m_passwordTextField);
    layout->addWidget(m_passwordView);

    m_verifyButton = new MVButton(this);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_verifyButton->setFixedHeight(44);
    layout->addWidget(m_verifyButton);
    // Return in the last field closes the keyboard here, not nowhere.
    KeyboardAccess::setMainButton(this, m_verifyButton);

    m_resendOTPButton = new MVButton(this);
    m_resendOTPButton->setObjectName(QStringLiteral("resendOTPButton"));
    m_resendOTPButton->setFixedHeight(44);
    layout->addWidget(m_resendOTPButton);
    layout->addStretch(1);

    // The layout's part: the new-password field reports to the screen.
    m_passwordTextField->setDelegate(this);

    // Change starts the validation round; resend asks the interactor for a new code.
    connect(m_verifyButton, &QPushButton::clicked, this, &PasswordResetViewController::verifyButtonPressed);
    connect(m_resendOTPButton, &QPushButton::clicked, this, &PasswordResetViewController::resendButtonPressed);
}

void PasswordResetViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Builds the widgets first. Every later step in viewDidLoad dereferences them.
    loadLayout();
    // The back item of the navigation controller is the way back.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Forgot_Password")));
    configureMobileVerifyViews();
    // A screen with no output configured still loads; it just asks for no title.
    if (m_output)
        m_output->viewDidLoad();
}

void PasswordResetViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // The QPointer is null if the timer has already been deleted.
    if (m_timer)
        m_timer->invalidate();
}

void PasswordResetViewController::backButtonPressed()
{
    // Outside a navigation controller the screen stays where it is.
    if (UINavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void PasswordResetViewController::configureMobileVerifyViews()
{
    // Both fields start without the highlighted layer; checkFieldsEmpty and the delegate calls
    // switch it afterwards.
    addLayer(m_OTPTextField, false);
    addLayer(m_passwordTextField, false);
    m_OTPTextField->setDelegate(this);

    const UserInputType password(UserInputType::PASSWORD);
    m_passwordTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("New_Password_Placeholder")));
    m_passwordTextField->setSecureTextEntry(true);
    m_passwordTextField->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText
                                             | Qt::ImhSensitiveData);
    m_passwordTextField->setLeftViewMode(UITextField::ViewMode::Always);
    // The lock icon starts unselected and becomes selected while the field has focus or holds
    // text.
    m_passwordTextField->setLeftView(getLeftImageView(password.unSelected()));
    m_passwordTextField->setRightViewMode(UITextField::ViewMode::Always);
    m_passwordTextField->setRightView(getRightView(false));

    m_infoLabel->setText(StringHelpers::localized(QString()));
    m_infoLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::appThemeColor().name()));

    m_verifyButton->setSelected();
    m_verifyButton->setCornerRadius();
    m_verifyButton->setTitle(StringHelpers::localized(QStringLiteral("Change_Password")).toUpper());

    // Resend starts disabled and becomes available only when the first timer wait ends.
    m_resendOTPButton->disabled();
    m_resendOTPButton->setCornerRadius();
    m_resendOTPButton->setTitle(StringHelpers::localized(QStringLiteral("RESEND_Code")));
    m_resendOTPButton->setEnabled(false);

    // Starts the first resend wait as soon as the screen loads.
    runTimer();
    addNextForPhonePad();
}

void PasswordResetViewController::presentTitleForVerify(const QString &title)
{
    m_infoLabel->setText(title);
}

QWidget *PasswordResetViewController::getRightView(bool isSelected)
{
    QWidget *container = TextFieldHelpers::getRightView(m_eyePasswordButton, isSelected);
    // Drops the button's earlier connections to this screen before adding a new one. Without this,
    // calling getRightView twice would make one click toggle visibility twice, so the password
    // would appear not to change.
    m_eyePasswordButton->disconnect(this);
    connect(m_eyePasswordButton, &QPushButton::clicked, this, [this] { eyeButtonPressed(m_eyePasswordButton); });
    return container;
}

QWidget *PasswordResetViewController::getLeftImageView(const QString &imageName)
{
    return TextFieldHelpers::getNamedLeftImageView(imageName);
}

void PasswordResetViewController::eyeButtonPressed(UIButton *sender)
{
    TextFieldHelpers::eyeButtonPressed(m_eyePasswordButton, sender, m_passwordTextField);
}

void PasswordResetViewController::addNextForPhonePad()
{
    QPointer<PasswordResetViewController> self(this);
    // The done bar may outlive the screen, so the callback checks the guard before touching it.
    CodeScreenHelpers::addDoneBar(m_doneBar, m_OTPTextField, [self] {
        if (self)
            self->Done();
    });
}

void PasswordResetViewController::Done()
{
    // Losing focus closes the keyboard of the code field.
    m_OTPTextField->resignFirstResponder();
}

PasswordResetModel::Credential::Request PasswordResetViewController::requestFromFields() const
{
    // Empty fields become present-but-empty strings, never nullopt.
    return PasswordResetModel::Credential::Request{m_OTPTextField->text(), m_passwordTextField->text()};
}

void PasswordResetViewController::verifyButtonPressed()
{
    if (m_output)
        m_output->validateMobileVerifyOTP(requestFromFields());
}

void PasswordResetViewController::presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response)
{
    // An empty message means the code and password passed validation; any other text is the
    // complaint to show.
    const QString message = stringRepresentation(response.result);
    if (!message.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (m_output)
        m_output->resetPassword(requestFromFields());
}

void PasswordResetViewController::presentVerifyOTPResponse(bool isError, const QString &message)
{
    // This is the answer to the password update: an error is shown as a plain alert and the screen
    // stays.
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    presentPasswordChanged(message);
}

void PasswordResetViewController::presentPasswordChanged(const QString &message)
{
    // The server may say nothing; the receiver still learns what happened.
    const QString text =
        message.isEmpty() ? StringHelpers::localized(QStringLiteral("Password_Reset_Success")) : message;
    auto *alert = new UIAlertController(QString(""), text, UIAlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("passwordChangedAlert"));
    // The alert can outlive the screen. The guard lets the action still clear the stored password
    // but skips the pop once the screen is gone.
    QPointer<PasswordResetViewController> self(this);
    alert->addAction(UIAlertAction{StringHelpers::localized(QStringLiteral("Ok_Button")),
                                   UIAlertAction::Style::Default, [self](const UIAlertAction &) {
                                       // The old password is no use any more.
                                       MVDataHandler::shared().setUserPassword(QString());
                                       if (self)
                                           self->backButtonPressed();
                                   }});
    // Ownership of the heap-allocated alert passes to the presenting helper.
    CustomAlertView::sharedInstance().presentAlert(this, alert);
}

void PasswordResetViewController::presentGetOTPResponse(bool isError, const QString &message)
{
    // Success and failure of the code request are both shown the same way, as one alert with the
    // message.
    Q_UNUSED(isError)
    CustomAlertView::sharedInstance().showAppAlertView(this, message);
}

void PasswordResetViewController::resendButtonPressed()
{
    if (m_output)
        m_output->getUserOTP();
    // Toggling right after the tap disables resend again until the restarted wait ends.
    CodeScreenHelpers::toggleResendButton(m_resendOTPButton);
    runTimer();
}

void PasswordResetViewController::addLayer(QWidget *view, bool isSelected)
{
    TextFieldHelpers::addLayer(view, isSelected);
}

void PasswordResetViewController::runTimer()
{
    QPointer<PasswordResetViewController> self(this);
    // The helper receives the current timer and returns the one to keep. m_resendInterval is read
    // here, so a new value applies from the next start.
    m_timer = CodeScreenHelpers::scheduleResendTimer(m_timer, m_resendInterval, this, [self] {
        if (self)
            self->updateTimer();
    });
}

void PasswordResetViewController::updateTimer()
{
    // The wait is over, so resend toggles back to available.
    CodeScreenHelpers::toggleResendButton(m_resendOTPButton);
    if (m_timer)
        m_timer->invalidate();
}

void PasswordResetViewController::checkFieldsEmpty()
{
    const UserInputType password(UserInputType::PASSWORD);
    for (const int tag : {codeFieldTag, passwordFieldTag}) {
        // The lookup goes through the tag. A missing view, or one that is not a UITextField, is
        // skipped.
        auto *field = qobject_cast<UITextField *>(ViewTags::viewWithTag(this, tag));
        if (!field)
            continue;
        const bool hasText = !field->text().isEmpty();
        // A field with text keeps its highlight after it loses focus; an empty one loses it.
        addLayer(field, hasText);
        if (tag == passwordFieldTag)
            field->setLeftView(getLeftImageView(hasText ? password.selected() : password.unSelected()));
    }
}

void PasswordResetViewController::textFieldDidBeginEditing(UITextField *textField)
{
    // Resets every field first, then highlights the focused one. In the opposite order an empty
    // focused field would end up unhighlighted.
    checkFieldsEmpty();
    addLayer(textField, true);
    if (ViewTags::tag(textField) == passwordFieldTag)
        textField->setLeftView(getLeftImageView(UserInputType(UserInputType::PASSWORD).selected()));
}

void PasswordResetViewController::textFieldDidEndEditing(UITextField *textField)
{
    Q_UNUSED(textField)
    // A window being closed takes the focus away too; its fields no longer
    // need a look, and replacing their icons then is unsafe.
    if (window()->isHidden())
        return;
    checkFieldsEmpty();
}

bool PasswordResetViewController::textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                                                  const QString &replacement)
{
    Q_UNUSED(position)
    Q_UNUSED(length)
    if (ViewTags::tag(textField) != codeFieldTag)
        return true;
    // Only the code field is filtered, capped at codeMaxLength (6); the password field accepts any
    // change.
    return TextFieldHelpers::acceptsDigitsChange(textField, replacement, codeMaxLength);
}

bool PasswordResetViewController::textFieldShouldReturn(UITextField *textField)
{
    // An empty field loses its highlight on Return, just as checkFieldsEmpty would remove it.
    if (textField->text().isEmpty())
        addLayer(textField, false);
    if (ViewTags::tag(textField) == codeFieldTag)
        m_passwordTextField->becomeFirstResponder();
    else
        textField->resignFirstResponder();
    return true;
}
