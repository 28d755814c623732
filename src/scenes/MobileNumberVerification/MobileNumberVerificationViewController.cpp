/*
 * Builds and runs the one-time-code screen. The factory makes it by identifier, and on awakening
 * the configurator wires it. On load it lays out its widgets, styles them, starts the resend wait
 * and asks the interactor for the title. Verifying takes two round trips: the typed code goes
 * first to the interactor's check, and only a passing check sends it to the server. A failure at
 * either step ends in an alert, and success hands over to the router.
 */
#include "scenes/MobileNumberVerification/MobileNumberVerificationViewController.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CodeScreenHelpers.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/TextFieldHelpers.h"
#include "kit/ViewController.h"
#include "platform/controls/UIToolbar.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationConfigurator.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"

#include <QLabel>
#include <QVBoxLayout>

// Registers the class under the number-verification identifier, so initialise<> can build it from
// that identifier.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::numberVerification, MobileNumberVerificationViewController)

MobileNumberVerificationViewController *ViewController::numberVerificationViewController()
{
    return initialise<MobileNumberVerificationViewController>(StoryboardIdentifier::numberVerification);
}

// The data destination is locked from the router's weak pointer and returned as a raw pointer. It
// stays valid only while some other owner keeps that object alive.
NewScreen<MobileNumberVerificationRouterDataDestination> MobileNumberVerification::newScreen()
{
    MobileNumberVerificationViewController *screen = ViewController::numberVerificationViewController();
    return {screen, screen->router()->dataDestination().get()};
}

// The timer is parented to the screen, so Qt deletes it with the screen.
MobileNumberVerificationViewController::MobileNumberVerificationViewController(QWidget *parent)
    : UIViewController(parent)
    , m_timer(new Timer(this))
{
    setObjectName(QStringLiteral("MobileNumberVerificationViewController"));
}

MobileNumberVerificationViewController::~MobileNumberVerificationViewController() = default;

void MobileNumberVerificationViewController::setRouter(std::unique_ptr<MobileNumberVerificationRouter> router)
{
    m_router = std::move(router);
}

void MobileNumberVerificationViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Runs the scene's configurator on this screen once the base class has finished awakening.
    MobileNumberVerificationConfigurator::sharedInstance().configure(this);
}

void MobileNumberVerificationViewController::loadLayout()
{
    // Widgets go top to bottom: info line, code field, done bar, verify, resend. The final stretch
    // keeps them at the top.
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
    m_OTPTextField->setFrame(false);
    m_OTPTextField->setFixedHeight(48);
    m_OTPTextField->setAlignment(Qt::AlignCenter);
    m_OTPTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("OTP_Placeholder")),
                                   AppColors::appPlaceHolderColor());
    QFont codeFont = m_OTPTextField->font();
    // The code font is scaled by 1.4 with 4 px between characters. For example, a 10 pt default
    // becomes 14 pt.
    codeFont.setPointSizeF(codeFont.pointSizeF() * 1.4);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_OTPTextField->setFont(codeFont);
    // A number pad where the platform has one; no spelling help for a code.
    m_OTPTextField->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    layout->addWidget(m_OTPTextField);

    m_doneBar = new UIToolbar(this);
    m_doneBar->setObjectName(QStringLiteral("doneBar"));
    layout->addWidget(m_doneBar);

    m_verifyButton = new MVButton(this);
    m_verifyButton->setObjectName(QStringLiteral("verifyButton"));
    m_verifyButton->setFixedHeight(44);
    layout->addWidget(m_verifyButton);
    // Return or Done in the code field closes the keyboard here, not nowhere.
    KeyboardAccess::setMainButton(this, m_verifyButton);

    m_resendOTPButton = new MVButton(this);
    m_resendOTPButton->setObjectName(QStringLiteral("resendOTPButton"));
    m_resendOTPButton->setFixedHeight(44);
    layout->addWidget(m_resendOTPButton);
    layout->addStretch(1);

    connect(m_verifyButton, &QPushButton::clicked, this, &MobileNumberVerificationViewController::verifyButtonPressed);
    connect(m_resendOTPButton, &QPushButton::clicked, this,
            &MobileNumberVerificationViewController::resendButtonPressed);
}

void MobileNumberVerificationViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // The layout must exist before configureMobileVerifyViews, which styles the widgets it
    // creates. The interactor is told last, so a title it presents finds m_infoLabel already made.
    loadLayout();
    // The back item of the navigation controller is the way back.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Mobile_Verify_Title")));
    configureMobileVerifyViews();
    // Without an output no title or code is requested.
    if (m_output)
        m_output->viewDidLoad();
}

void MobileNumberVerificationViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // Stops the pending updateTimer call for a screen no longer shown. Only a later runTimer
    // starts a new wait.
    if (m_timer)
        m_timer->invalidate();
}

void MobileNumberVerificationViewController::backButtonPressed()
{
    // Pops exactly one screen.
    if (UINavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

void MobileNumberVerificationViewController::configureMobileVerifyViews()
{
    // The code field starts unhighlighted, with this screen as its delegate, so the text-field
    // methods below receive its edits.
    addLayer(m_OTPTextField, false);
    m_OTPTextField->setDelegate(this);

    m_infoLabel->setText(StringHelpers::localized(QString()));
    m_infoLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::appThemeColor().name()));

    m_verifyButton->setSelected();
    m_verifyButton->setCornerRadius();
    m_verifyButton->setTitle(StringHelpers::localized(QStringLiteral("Verify_Code")));

    m_resendOTPButton->disabled();
    m_resendOTPButton->setCornerRadius();
    m_resendOTPButton->setTitle(StringHelpers::localized(QStringLiteral("RESEND_Code")));
    // Resend starts unusable and is turned back on only through updateTimer when the first wait
    // ends.
    m_resendOTPButton->setEnabled(false);

    // The first resend wait starts as soon as the screen loads.
    runTimer();
    addNextForPhonePad();
}

void MobileNumberVerificationViewController::presentTitleForVerify(const QString &title)
{
    m_infoLabel->setText(title);
}

void MobileNumberVerificationViewController::addNextForPhonePad()
{
    QPointer<MobileNumberVerificationViewController> self(this);
    // The bar's callback captures a QPointer, so a tap that arrives after the screen is destroyed
    // does nothing.
    CodeScreenHelpers::addDoneBar(m_doneBar, m_OTPTextField, [self] {
        if (self)
            self->Done();
    });
}

void MobileNumberVerificationViewController::Done()
{
    m_OTPTextField->resignFirstResponder();
}

void MobileNumberVerificationViewController::verifyButtonPressed()
{
    // This only checks the code locally. The server is reached from
    // presentMobileVerifyOTPResponse, once the check passes.
    if (m_output)
        m_output->validateMobileVerifyOTP(MobileNumberVerify::Credential::Request{m_OTPTextField->text()});
}

void MobileNumberVerificationViewController::presentMobileVerifyOTPResponse(
    const MobileNumberVerify::Credential::Response &response)
{
    // An empty representation means the check passed. Any other text is the reason, shown as an
    // alert, and no request is made.
    const QString message = stringRepresentation(response.result);
    if (!message.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (m_output)
        m_output->verfifyUserOTP(MobileNumberVerify::Credential::Request{m_OTPTextField->text()});
}

void MobileNumberVerificationViewController::presentVerifyOTPResponse(bool isError, const QString &message)
{
    // A failure alerts and keeps the screen. Success navigates without an alert, and the message
    // then goes unused.
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (m_router)
        m_router->navigateNextScreen();
}

void MobileNumberVerificationViewController::presentGetOTPResponse(bool isError, const QString &message)
{
    // Success and failure are shown the same way, so a sent code and a failed request differ only
    // in their text.
    Q_UNUSED(isError)
    CustomAlertView::sharedInstance().showAppAlertView(this, message);
}

void MobileNumberVerificationViewController::resendButtonPressed()
{
    if (m_output)
        m_output->getUserOTP();
    CodeScreenHelpers::toggleResendButton(m_resendOTPButton);
    runTimer();
}

void MobileNumberVerificationViewController::addLayer(QWidget *view, bool isSelected)
{
    TextFieldHelpers::addLayer(view, isSelected);
}

void MobileNumberVerificationViewController::runTimer()
{
    QPointer<MobileNumberVerificationViewController> self(this);
    // The helper gets the current timer and its returned timer is stored, so m_timer names the
    // latest one. With the default 6.0 s, resend comes back 6 s after load or after a tap.
    m_timer = CodeScreenHelpers::scheduleResendTimer(m_timer, m_resendInterval, this, [self] {
        if (self)
            self->updateTimer();
    });
}

void MobileNumberVerificationViewController::updateTimer()
{
    // Runs once per wait. It toggles the resend button back and invalidates the timer so that it
    // does not fire again.
    CodeScreenHelpers::toggleResendButton(m_resendOTPButton);
    if (m_timer)
        m_timer->invalidate();
}

void MobileNumberVerificationViewController::textFieldDidBeginEditing(UITextField *textField)
{
    // The field is highlighted while it is being edited.
    addLayer(textField, true);
}

bool MobileNumberVerificationViewController::textFieldShouldChangeCharacters(UITextField *textField, int position,
                                                                            int length, const QString &replacement)
{
    Q_UNUSED(position)
    Q_UNUSED(length)
    return TextFieldHelpers::acceptsDigitsChange(textField, replacement, codeMaxLength);
}

bool MobileNumberVerificationViewController::textFieldShouldReturn(UITextField *textField)
{
    // The highlight is removed only when the field is empty, so a field holding a code stays
    // marked after Return.
    if (textField->text().isEmpty())
        addLayer(textField, false);
    textField->resignFirstResponder();
    return true;
}
