/*
 * Builds and runs the sign-up form. awakeFromNib wires the scene, viewDidLoad builds the widget
 * tree and styles it, and the keyboard observers live from appearance to disappearance. Pressing
 * sign-up sends the fields to the interactor for checking; the answer returns through
 * presentSignUpCredential, which either shows the failed check's message or reads the fields again
 * and asks for registration, whose success alert leads to the one-time-code screen. Rows tagged
 * 1000 to 1004 pair with fields tagged 1000 higher, which checkFieldsEmpty and the field callbacks
 * use to restyle icons and borders.
 */
#include "scenes/SignUp/SignUpViewController.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/AuthorizationInputView.h"
#include "kit/CustomAlertView.h"
#include "kit/KeyboardHelpers.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/TextFieldHelpers.h"
#include "kit/UserInputType.h"
#include "kit/ViewController.h"
#include "network/RemoteStaticPage.h"
#include "platform/controls/UIScrollView.h"
#include "platform/controls/UIToolbar.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewTags.h"
#include "scenes/SignUp/SignUpConfigurator.h"
#include "scenes/SignUp/SignUpRouter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Lets the screen factory create this class under the sign-up identifier; signUpViewController
// below relies on it.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::signUp, SignUpViewController)

SignUpViewController *ViewController::signUpViewController()
{
    return initialise<SignUpViewController>(StoryboardIdentifier::signUp);
}

NewScreen<SignUpRouterDataDestination> SignUp::newScreen()
{
    SignUpViewController *screen = ViewController::signUpViewController();
    // The router must already be set, which awakeFromNib's configure does, or this dereferences
    // null. The destination is a raw pointer to the interactor, valid only while the screen still
    // holds it as its output.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// A field's tag minus this gives its row's tag, e.g. the phone field 2003 maps to the phone row
// 1003.
constexpr int rowTagOffset = 1000;
// These must equal the tags UserInputType gives the phone and password fields, since they are
// compared with the tags set in configureSignUpViews.
constexpr int phoneTag = 2003;
constexpr int passwordTag = 2004;
// The most characters the phone field accepts, passed to the change filter.
constexpr int phoneNumberMaxLength = 12;
// The field tags checkFieldsEmpty walks, first name to password; a tag with no text field under
// the main view is skipped.
const QList<int> fieldTags{2000, 2001, 2002, 2003, 2004};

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

AuthorizationInputView *makeInputRow(const QString &objectName, QWidget *parent)
{
    auto *row = new AuthorizationInputView(parent);
    row->setObjectName(objectName);
    row->setMinimumHeight(44);
    return row;
}

} // namespace

SignUpViewController::SignUpViewController(QWidget *parent)
    : UIViewController(parent)
    , m_eyePasswordButton(new UIButton(this))
{
    setObjectName(QStringLiteral("SignUpViewController"));
    m_eyePasswordButton->setObjectName(QStringLiteral("eyePasswordButton"));
    m_eyePasswordButton->hide();
}

SignUpViewController::~SignUpViewController()
{
    // Unregisters here as well as on disappearance, since the observer lambdas capture this.
    removeKeyboardObservers();
}

void SignUpViewController::setRouter(std::unique_ptr<SignUpRouter> router)
{
    m_router = std::move(router);
}

void SignUpViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // After the base hook: gives the screen its interactor as output and its router; until then
    // signUpButtonPressed and the router calls do nothing.
    SignUpConfigurator::sharedInstance().configure(this);
}

void SignUpViewController::loadLayout()
{
    // One scroll view holds the whole form; the keyboard handlers change its bottom inset.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_signupScrollView = new UIScrollView(this);
    m_signupScrollView->setObjectName(QStringLiteral("signupScrollView"));
    outer->addWidget(m_signupScrollView);

    m_signupMainView = new QWidget;
    m_signupMainView->setObjectName(QStringLiteral("signupMainView"));
    auto *form = new QVBoxLayout(m_signupMainView);
    form->setContentsMargins(24, 24, 24, 24);
    form->setSpacing(12);

    m_errorView = new QWidget(m_signupMainView);
    m_errorView->setObjectName(QStringLiteral("errorView"));
    auto *errorLayout = new QHBoxLayout(m_errorView);
    m_errorTitle = makeLabel(QStringLiteral("errorTitle"), QString(), m_errorView);
    // The close button's accessible name is the localised word, not its symbol title.
    m_errorCloseButton = makeButton(QStringLiteral("errorCloseButton"), QStringLiteral("\u2715"), m_errorView);
    m_errorCloseButton->setAccessibleName(StringHelpers::localized(QStringLiteral("Close_Button")));
    errorLayout->addWidget(m_errorTitle, 1);
    errorLayout->addWidget(m_errorCloseButton);
    form->addWidget(m_errorView);

    m_infoLabel = makeLabel(QStringLiteral("infoLabel"), StringHelpers::localized(QStringLiteral("SignUp_Info")),
                            m_signupMainView);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setWordWrap(true);
    form->addWidget(m_infoLabel);

    m_firstNameTextView = makeInputRow(QStringLiteral("firstNameTextView"), m_signupMainView);
    m_lastNameTextView = makeInputRow(QStringLiteral("lastNameTextView"), m_signupMainView);
    m_emailIdTextView = makeInputRow(QStringLiteral("emailIdTextView"), m_signupMainView);
    form->addWidget(m_firstNameTextView);
    form->addWidget(m_lastNameTextView);
    form->addWidget(m_emailIdTextView);

    m_phoneTextView = new QWidget(m_signupMainView);
    m_phoneTextView->setObjectName(QStringLiteral("phoneTextView"));
    m_phoneTextView->setMinimumHeight(44);
    auto *phoneLayout = new QHBoxLayout(m_phoneTextView);
    phoneLayout->setContentsMargins(8, 4, 8, 4);
    m_phoneIconView = new QLabel(m_phoneTextView);
    m_phoneIconView->setObjectName(QStringLiteral("phoneIconView"));
    m_phoneIconView->setFixedSize(24, 24);
    m_phoneIconView->setAlignment(Qt::AlignCenter);
    m_countryCodeLabel = new UITextField(m_phoneTextView);
    m_countryCodeLabel->setObjectName(QStringLiteral("countryCodeLabel"));
    m_countryCodeLabel->setPlaceholder(StringHelpers::localized(QStringLiteral("SignUp_Country_Code_Placeholder")));
    // Filled only from the country picker.
    m_countryCodeLabel->setReadOnly(true);
    m_countryCodeLabel->setFrame(false);
    m_countryCodeLabel->setFixedWidth(64);
    m_countryCodeButton = makeButton(QStringLiteral("countryCodeButton"), QStringLiteral("\u25BE"), m_phoneTextView);
    // Read out as what it picks and what is picked, not as its arrow.
    const auto nameCountryCodeButton = [this] {
        const QString code = m_countryCodeLabel->text();
        const QString title = StringHelpers::localized(QStringLiteral("SignUp_Country_Code_Button"));
        m_countryCodeButton->setAccessibleName(code.isEmpty() ? title : title + QStringLiteral(", ") + code);
    };
    nameCountryCodeButton();
    // textChanged also fires on setText, so a pick made in didSelectCountry renames the button.
    connect(m_countryCodeLabel, &QLineEdit::textChanged, this, nameCountryCodeButton);
    m_phoneNumberTextField = new UITextField(m_phoneTextView);
    m_phoneNumberTextField->setObjectName(QStringLiteral("phoneNumberTextField"));
    m_phoneNumberTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("SignUp_Phone_Placeholder")));
    m_phoneNumberTextField->setFrame(false);
    phoneLayout->addWidget(m_phoneIconView);
    phoneLayout->addWidget(m_countryCodeLabel);
    phoneLayout->addWidget(m_countryCodeButton);
    phoneLayout->addWidget(m_phoneNumberTextField, 1);
    form->addWidget(m_phoneTextView);

    // Placed in the form here and later attached to the phone field as its keyboard toolbar by
    // addNextForPhonePad.
    m_nextBar = new UIToolbar(m_signupMainView);
    m_nextBar->setObjectName(QStringLiteral("nextBar"));
    form->addWidget(m_nextBar);

    m_passwordTextView = makeInputRow(QStringLiteral("passwordTextView"), m_signupMainView);
    form->addWidget(m_passwordTextView);

    m_signUpButton = new MVButton(m_signupMainView);
    m_signUpButton->setObjectName(QStringLiteral("signUpButton"));
    m_signUpButton->setFixedHeight(44);
    form->addWidget(m_signUpButton);
    // Return in the last field closes the keyboard here, not nowhere.
    KeyboardAccess::setMainButton(this, m_signUpButton);

    m_policyTermsText = new UITextView(m_signupMainView);
    m_policyTermsText->setObjectName(QStringLiteral("policyTermsText"));
    m_policyTermsText->setFixedHeight(52);
    form->addWidget(m_policyTermsText);

    auto *signInRow = new QHBoxLayout;
    m_haveAccountLabel = makeLabel(QStringLiteral("haveAccountLabel"),
                                   StringHelpers::localized(QStringLiteral("SignUp_Have_Account")), m_signupMainView);
    m_signInButton = makeButton(QStringLiteral("signInButton"),
                                StringHelpers::localized(QStringLiteral("SignUp_Sign_In")), m_signupMainView);
    signInRow->addStretch(1);
    signInRow->addWidget(m_haveAccountLabel);
    signInRow->addWidget(m_signInButton);
    signInRow->addStretch(1);
    form->addLayout(signInRow);
    form->addStretch(1);

    m_signupScrollView->setWidget(m_signupMainView);

    connect(m_signUpButton, &QPushButton::clicked, this, &SignUpViewController::signUpButtonPressed);
    connect(m_countryCodeButton, &QPushButton::clicked, this, &SignUpViewController::countryCallCodePressed);
    // Sign in leads back by popping this screen, not by opening a new one.
    connect(m_signInButton, &QPushButton::clicked, this, &SignUpViewController::backButtonPressed);
}

void SignUpViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    loadLayout();
    // The stock back button is hidden; the sign-in link is the way back.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Sign_Up_Title")));
    // Only after loadLayout, which creates the error view; the same holds for
    // configureSignUpViews, which dereferences every form widget.
    m_errorView->hide();
    configureSignUpViews();
}

void SignUpViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Keyboard observers live only between appearance and disappearance.
    addKeyboardObserver();
}

void SignUpViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    removeKeyboardObservers();
}

void SignUpViewController::addKeyboardObserver()
{
    KeyboardHelpers::addKeyboardObservers(
        this, [this](const Notification &notification) { keyboardWillShow(notification); },
        [this](const Notification &notification) { keyboardWillHide(notification); });
}

void SignUpViewController::removeKeyboardObservers()
{
    KeyboardHelpers::removeKeyboardObservers(this);
}

void SignUpViewController::backButtonPressed()
{
    // Does nothing outside a navigation stack.
    if (UINavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

SignUp::Credential::Request SignUpViewController::requestFromFields() const
{
    // Positional: the order must follow Request's members, first name to password. The country
    // code comes from the read-only field the picker fills.
    return SignUp::Credential::Request{
        m_firstNameTextView->inputTextField()->text(),
        m_lastNameTextView->inputTextField()->text(),
        m_emailIdTextView->inputTextField()->text(),
        m_countryCodeLabel->text(),
        m_phoneNumberTextField->text(),
        m_passwordTextView->inputTextField()->text(),
    };
}

void SignUpViewController::signUpButtonPressed()
{
    // Only asks for the checks; registration is started from presentSignUpCredential once they
    // pass.
    if (m_output)
        m_output->validateSignUpCredential(requestFromFields());
}

void SignUpViewController::presentSignUpCredential(const SignUp::Credential::Response &response)
{
    // An empty message means NoError; e.g. with every earlier field valid, a six-character
    // password yields PasswordLength and an alert, and nothing is sent.
    const QString message = stringRepresentation(response.result);
    if (!message.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    if (m_output)
        m_output->registerUser(requestFromFields());
}

void SignUpViewController::presentRegisterResponse(bool isError, const QString &message)
{
    // A non-error report shows nothing; success comes through presentSuccessRegisterResponse
    // instead.
    if (isError)
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
}

void SignUpViewController::presentSuccessRegisterResponse(const SignUp::Response &response)
{
    auto *alert = new UIAlertController(QString(""), response.message, UIAlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("signUpSuccessAlert"));
    // Guarded pointer: pressing OK after the screen is destroyed does nothing.
    QPointer<SignUpViewController> self(this);
    alert->addAction(UIAlertAction{StringHelpers::localized(QStringLiteral("Ok_Button")),
                                   UIAlertAction::Style::Cancel, [self](const UIAlertAction &) {
                                       if (self && self->m_router)
                                           self->m_router->navigateToInboxListScreen();
                                   }});
    present(alert, true);
}

void SignUpViewController::countryCallCodePressed()
{
    // The screen itself is the delegate; the pick returns through didSelectCountry.
    if (m_router)
        m_router->presentCountrySelection(this);
}

void SignUpViewController::didSelectCountry(const CountryList &country)
{
    // An absent dial code clears the field; the textChanged hookup then renames the country
    // button.
    m_countryCodeLabel->setText(country.dial_code.value_or(QString()));
    checkFieldsEmpty();
}

// The form.

void SignUpViewController::configureSignUpViews()
{
    privayTextViewCustomize();

    m_infoLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::appThemeColor().name()));
    m_haveAccountLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::appBodyColor().name()));

    m_signUpButton->setSelected();
    m_signUpButton->setCornerRadius();
    m_signUpButton->setTitle(StringHelpers::localized(QStringLiteral("Sign_up")));
    m_signInButton->setTitleColor(AppColors::appThemeColor());

    // Row tags 1000 to 1004, each 1000 below its field's tag, so checkFieldsEmpty and
    // textFieldDidBeginEditing can find a field's row.
    ViewTags::setTag(m_firstNameTextView, 1000);
    ViewTags::setTag(m_lastNameTextView, 1001);
    ViewTags::setTag(m_emailIdTextView, 1002);
    ViewTags::setTag(m_phoneTextView, 1003);
    ViewTags::setTag(m_passwordTextView, 1004);

    m_phoneIconView->setPixmap(UIImage::named(QStringLiteral("ic_sign_up_phone.png")));

    // All rows start with the unselected border.
    for (QWidget *row : {static_cast<QWidget *>(m_firstNameTextView), static_cast<QWidget *>(m_lastNameTextView),
                         static_cast<QWidget *>(m_emailIdTextView), m_phoneTextView,
                         static_cast<QWidget *>(m_passwordTextView)})
        addLayer(row, false);

    UITextField *firstName = m_firstNameTextView->inputTextField();
    UITextField *lastName = m_lastNameTextView->inputTextField();
    UITextField *email = m_emailIdTextView->inputTextField();
    UITextField *password = m_passwordTextView->inputTextField();
    // Every editable field gets this delegate, the phone field included so its input filter and
    // return handling apply.
    for (UITextField *field : {firstName, lastName, email, password, m_phoneNumberTextField})
        field->setDelegate(this);

    // Only the password field restyles on each keystroke; the others restyle when editing begins,
    // ends or returns.
    connect(password, &UITextField::editingChanged, this, [this, password] { textFieldDidChange(password); });

    // These tags drive everything tag-based here: UserInputType::initFromInt turns them back into
    // kinds for icon names, and textFieldShouldReturn steps to tag plus one.
    ViewTags::setTag(firstName, UserInputType(UserInputType::FIRSTNAME).intRepresentation());
    ViewTags::setTag(lastName, UserInputType(UserInputType::LASTNAME).intRepresentation());
    ViewTags::setTag(email, UserInputType(UserInputType::EMAIL).intRepresentation());
    ViewTags::setTag(m_phoneNumberTextField, UserInputType(UserInputType::PHONE).intRepresentation());
    ViewTags::setTag(password, UserInputType(UserInputType::PASSWORD).intRepresentation());

    // Number pad.
    m_phoneNumberTextField->setInputMethodHints(Qt::ImhDigitsOnly);

    // The phone field is left out: it gets no placeholder or left image here, its icon being
    // m_phoneIconView.
    const QList<QPair<UITextField *, UserInputType>> rows{
        {firstName, UserInputType::FIRSTNAME},
        {lastName, UserInputType::LASTNAME},
        {email, UserInputType::EMAIL},
        {password, UserInputType::PASSWORD},
    };
    for (const auto &[field, kind] : rows)
        field->setPlaceholder(kind.placeholder());
    for (const auto &[field, kind] : rows)
        field->setLeftView(getLeftImageView(kind.unSelected()));

    password->setSecureTextEntry(true);
    password->setRightViewMode(UITextField::ViewMode::Always);
    // The eye toggle sits on the right and is always shown.
    password->setRightView(getRightView(false));

    addNextForPhonePad();
}

UITextField *SignUpViewController::fieldWithTag(int tag) const
{
    // Searches below m_signupMainView; null when the tag is missing or belongs to something other
    // than a UITextField.
    return qobject_cast<UITextField *>(ViewTags::viewWithTag(m_signupMainView, tag));
}

void SignUpViewController::checkFieldsEmpty()
{
    // For each tagged field, its row border, its left icon and, for the phone, the separate icon
    // follow whether it holds text; e.g. a filled email field 2002 selects row 1002 and the
    // email's selected image.
    for (int tag : fieldTags) {
        UITextField *field = fieldWithTag(tag);
        if (!field)
            continue;
        const UserInputType kind = UserInputType::initFromInt(tag);
        const bool empty = field->text().isEmpty();
        if (tag == phoneTag)
            m_phoneIconView->setPixmap(UIImage::named(empty ? QStringLiteral("ic_sign_up_phone.png")
                                                            : QStringLiteral("ic_sign_up_phone_sel.png")));
        if (QWidget *row = ViewTags::viewWithTag(m_signupMainView, tag - rowTagOffset))
            addLayer(row, !empty);
        field->setLeftView(getLeftImageView(empty ? kind.unSelected() : kind.selected()));
    }
}

void SignUpViewController::addLayer(QWidget *view, bool isSelected)
{
    TextFieldHelpers::addLayer(view, isSelected);
}

QWidget *SignUpViewController::getLeftImageView(const QString &imageName)
{
    return TextFieldHelpers::getNamedLeftImageView(imageName);
}

QWidget *SignUpViewController::getRightView(bool isSelected)
{
    QWidget *container = TextFieldHelpers::getRightView(m_eyePasswordButton, isSelected);
    // Drops every earlier connection from the button to this screen before connecting again, so
    // repeated calls leave one handler per click.
    m_eyePasswordButton->disconnect(this);
    connect(m_eyePasswordButton, &QPushButton::clicked, this, [this] { eyeButtonPressed(m_eyePasswordButton); });
    return container;
}

void SignUpViewController::eyeButtonPressed(UIButton *sender)
{
    // The stored button and the sender are both passed; the toggle acts on the password field.
    TextFieldHelpers::eyeButtonPressed(m_eyePasswordButton, sender, m_passwordTextView->inputTextField());
}

void SignUpViewController::addNextForPhonePad()
{
    m_nextBar->setGeometry(0, 0, 320, 50);
    QPointer<SignUpViewController> self(this);
    // Next moves focus to the password field; the guard makes a press after the screen is gone do
    // nothing.
    auto *next = UIBarButtonItem::withTitle(StringHelpers::localized(QStringLiteral("Next_Button")),
                                            UIBarButtonItem::Style::Done, [self] {
                                                if (self)
                                                    self->Done();
                                            });
    next->setObjectName(QStringLiteral("nextBarButtonItem"));
    next->setTintColor(AppColors::appThemeColor());
    m_nextBar->setItems({nullptr, next});
    m_nextBar->attachAsInputAccessory(m_phoneNumberTextField);
}

void SignUpViewController::Done()
{
    // If no text field carries the password tag, nothing happens.
    if (UITextField *password = fieldWithTag(passwordTag))
        password->becomeFirstResponder();
}

void SignUpViewController::textFieldDidChange(UITextField *textField)
{
    Q_UNUSED(textField)
    checkFieldsEmpty();
}

void SignUpViewController::privayTextViewCustomize()
{
    const QColor body = AppColors::appBodyColor();
    const QColor theme = AppColors::appThemeColor();
    // Each piece is text, colour and link; the two links are the static pages' URL strings, which
    // textViewShouldInteractWithURL matches to choose the page.
    m_policyTermsText->setAttributedText({
        {StringHelpers::localized(QStringLiteral("TERMS_SIGNUP_TITLE")), body, QString()},
        {StringHelpers::localized(QStringLiteral("TERMS_TERMS_USE")), theme,
         RemoteStaticPage(RemoteStaticPage::about).urlString()},
        {QStringLiteral(" "), QColor(), QString()},
        {StringHelpers::localized(QStringLiteral("TERMS_AND")), body, QString()},
        {QStringLiteral(" "), QColor(), QString()},
        {StringHelpers::localized(QStringLiteral("TERMS_PRIVACY")), theme,
         RemoteStaticPage(RemoteStaticPage::privacyPolicy).urlString()},
    });
    m_policyTermsText->setLinkColor(theme);
    m_policyTermsText->setTextAlignment(Qt::AlignHCenter);
    // Needed so link taps reach textViewShouldInteractWithURL.
    m_policyTermsText->setDelegate(this);
}

void SignUpViewController::keyboardWillShow(const Notification &notification)
{
    // The height is what counts.
    const QRectF converted = KeyboardHelpers::keyboardFrame(notification, this);
    QMarginsF inset = m_signupScrollView->contentInset();
    // Only the bottom inset changes, to the keyboard height plus 10, e.g. a 300-high keyboard
    // gives 310; other insets are kept.
    inset.setBottom(converted.height() + 10.0);
    m_signupScrollView->setContentInset(inset);
}

void SignUpViewController::keyboardWillHide(const Notification &notification)
{
    Q_UNUSED(notification)
    m_signupScrollView->setContentInset(QMarginsF());
}

void SignUpViewController::disableSignUpButton(bool isFieldEmpty)
{
    // Disabled when the given flag says a field is empty or no country code is picked; otherwise
    // enabled with the selected look.
    if (isFieldEmpty || m_countryCodeLabel->text().isEmpty()) {
        m_signUpButton->setEnabled(false);
        m_signUpButton->disabledTheme();
    } else {
        m_signUpButton->setEnabled(true);
        m_signUpButton->setSelected();
    }
}

bool SignUpViewController::textFieldShouldBeginEditing(UITextField *textField)
{
    Q_UNUSED(textField)
    return true;
}

void SignUpViewController::textFieldDidBeginEditing(UITextField *textField)
{
    // Starting to edit dismisses the error row.
    m_errorView->hide();
    // All rows are restyled first, then the focused one is forced to the selected look even while
    // empty.
    checkFieldsEmpty();
    const int tag = ViewTags::tag(textField);
    const UserInputType kind = UserInputType::initFromInt(tag);
    if (tag == phoneTag)
        m_phoneIconView->setPixmap(UIImage::named(QStringLiteral("ic_sign_up_phone_sel.png")));
    // Uses the same tag-to-kind mapping as checkFieldsEmpty.
    textField->setLeftView(getLeftImageView(kind.selected()));
    if (QWidget *row = ViewTags::viewWithTag(m_signupMainView, tag - rowTagOffset))
        addLayer(row, true);
}

void SignUpViewController::textFieldDidEndEditing(UITextField *textField)
{
    Q_UNUSED(textField)
    // A window being closed takes the focus away too; its rows no longer
    // need a look, and replacing their icons then is unsafe.
    if (window()->isHidden())
        return;
    checkFieldsEmpty();
}

bool SignUpViewController::textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                                           const QString &replacement)
{
    Q_UNUSED(position)
    Q_UNUSED(length)
    if (ViewTags::tag(textField) != phoneTag)
        return true;
    return TextFieldHelpers::acceptsDigitsChange(textField, replacement, phoneNumberMaxLength);
}

bool SignUpViewController::textFieldShouldReturn(UITextField *textField)
{
    checkFieldsEmpty();
    // Return moves to the field tagged one higher, e.g. email 2002 to phone 2003; from password
    // 2004 nothing matches, so the keyboard closes.
    const int nextTag = ViewTags::tag(textField) + 1;
    if (auto *next = qobject_cast<UITextField *>(ViewTags::viewWithTag(m_signupScrollView, nextTag))) {
        next->becomeFirstResponder();
        return false;
    }
    textField->resignFirstResponder();
    return true;
}

bool SignUpViewController::textViewShouldInteractWithURL(UITextView *textView, const QUrl &url, int position,
                                                         int length)
{
    Q_UNUSED(textView)
    Q_UNUSED(position)
    Q_UNUSED(length)
    const bool isPrivacyPolicy =
        url.toString() == RemoteStaticPage(RemoteStaticPage::privacyPolicy).urlString();
    if (m_router)
        m_router->presentRemotePage(isPrivacyPolicy ? RemoteStaticPage::privacyPolicy : RemoteStaticPage::about);
    return false;
}
