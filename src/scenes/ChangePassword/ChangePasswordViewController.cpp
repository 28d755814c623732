/*
 * Builds the change-password form in code, checks and sends the passwords through the scene's
 * interactor, and shows the outcomes as alerts. awakeFromNib wires the scene. viewDidLoad builds
 * the rows, then configureMobileVerifyViews adds the icons, the eyes and the button's look, all of
 * which need the widgets to exist. Save runs the checks, and a passing result comes back through
 * presentProfileValidationResult, which only then asks for the server change and reads the fields
 * a second time. The field delegate callbacks keep each row's border and icon in step with focus
 * and content.
 */
#include "scenes/ChangePassword/ChangePasswordViewController.h"

#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CustomAlertView.h"
#include "kit/MVButton.h"
#include "kit/StoryboardRegistry.h"
#include "kit/StringHelpers.h"
#include "kit/TextFieldHelpers.h"
#include "kit/UserInputType.h"
#include "kit/ViewController.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "platform/ui/ViewLayer.h"
#include "platform/ui/ViewTags.h"
#include "scenes/ChangePassword/ChangePasswordConfigurator.h"
#include "scenes/ChangePassword/ChangePasswordRouter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Registers the class under the changePassword identifier, so initialise can make it by that
// identifier.
ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::changePassword, ChangePasswordViewController)

ChangePasswordViewController *ViewController::changePasswordViewController()
{
    return initialise<ChangePasswordViewController>(StoryboardIdentifier::changePassword);
}

NewScreen<ChangePasswordRouterDataDestination> ChangePassword::newScreen()
{
    ChangePasswordViewController *screen = ViewController::changePasswordViewController();
    // Dereferences router(), which stays null until awakeFromNib has configured the scene.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// The minimum height of each row and the fixed height of the button, so the three line up.
constexpr int rowHeight = 44;

// The frame around one field: the border of the field's look is drawn on it.
QWidget *makeRow(const QString &objectName, UITextField *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    row->setMinimumHeight(rowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    // White behind the icon and the eye too, so the row reads as one box.
    ViewLayer::of(row)->setBackgroundColor(Qt::white);
    // The row becomes the field's Qt parent, so the field is deleted with the row.
    field->setParent(row);
    field->setFrame(false);
    layout->addWidget(field);
    return row;
}

UITextField *makePasswordField(const QString &objectName, int tag)
{
    auto *field = new UITextField;
    field->setObjectName(objectName);
    ViewTags::setTag(field, tag);
    // Masked from the start, as the closed eyes say.
    field->setSecureTextEntry(true);
    // Asks input methods for Latin, hidden, uncapitalised and sensitive input, so predictive
    // keyboards do not offer or store the passwords.
    field->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    return field;
}

} // namespace

ChangePasswordViewController::ChangePasswordViewController(QWidget *parent)
    : UIViewController(parent)
    , m_oldPasswordEyeButton(new UIButton(this))
    , m_newPasswordEyeButton(new UIButton(this))
{
    setObjectName(QStringLiteral("ChangePasswordViewController"));
    m_oldPasswordEyeButton->setObjectName(QStringLiteral("oldPasswordEyeButton"));
    m_newPasswordEyeButton->setObjectName(QStringLiteral("newPasswordEyeButton"));
    m_oldPasswordEyeButton->hide();
    m_newPasswordEyeButton->hide();
}

ChangePasswordViewController::~ChangePasswordViewController() = default;

void ChangePasswordViewController::setRouter(std::unique_ptr<ChangePasswordRouter> router)
{
    m_router = std::move(router);
}

void ChangePasswordViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    // Sets the interactor, presenter and router for this screen. output() and router() return null
    // before this call.
    ChangePasswordConfigurator::sharedInstance().configure(this);
}

// The screen's "storyboard": the two password rows and the button.
void ChangePasswordViewController::loadLayout()
{
    // Installs the layout on the screen itself. A widget takes only one layout, so loadLayout must
    // run only once.
    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(24, 32, 24, 24);
    form->setSpacing(14);

    m_oldPasswordTextField = makePasswordField(QStringLiteral("oldPasswordTextField"), oldPasswordFieldTag);
    form->addWidget(makeRow(QStringLiteral("oldPasswordView"), m_oldPasswordTextField, this));
    m_newPasswordTextField = makePasswordField(QStringLiteral("newPasswordTextField"), newPasswordFieldTag);
    form->addWidget(makeRow(QStringLiteral("newPasswordView"), m_newPasswordTextField, this));

    form->addSpacing(10);
    m_saveButton = new MVButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setFixedHeight(rowHeight);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    form->addWidget(m_saveButton);
    // Return in the last field closes the keyboard here, not nowhere.
    KeyboardAccess::setMainButton(this, m_saveButton);
    form->addStretch(1);

    m_oldPasswordTextField->setDelegate(this);
    m_newPasswordTextField->setDelegate(this);
    connect(m_saveButton, &QPushButton::clicked, this, &ChangePasswordViewController::saveButtonPressed);
}

void ChangePasswordViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // Builds the widgets before configureMobileVerifyViews, which uses the fields' parent rows and
    // the button.
    loadLayout();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::screenBG());
    setPalette(palette);
    // The screen is left through backButtonPressed, which the confirmation's OK calls.
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Change_Password")));
    configureMobileVerifyViews();
}

void ChangePasswordViewController::configureMobileVerifyViews()
{
    // parentWidget() is the row from makeRow, so the border goes on the row, not the field. false
    // draws the unselected look.
    TextFieldHelpers::addLayer(m_oldPasswordTextField->parentWidget(), false);
    TextFieldHelpers::addLayer(m_newPasswordTextField->parentWidget(), false);

    m_oldPasswordTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("Old_Password_Placeholder")));
    m_oldPasswordTextField->setLeftViewMode(UITextField::ViewMode::Always);
    m_oldPasswordTextField->setLeftView(
        TextFieldHelpers::getLeftImageView(UserInputType(UserInputType::PASSWORD).unSelected()));
    m_oldPasswordTextField->setRightViewMode(UITextField::ViewMode::Always);
    // Each eye gets its own tag, which eyeButtonPressed uses to tell which field to toggle.
    m_oldPasswordTextField->setRightView(getRightView(false, oldPasswordEyeTag, m_oldPasswordEyeButton));

    m_newPasswordTextField->setPlaceholder(StringHelpers::localized(QStringLiteral("New_Password_Placeholder")));
    m_newPasswordTextField->setLeftViewMode(UITextField::ViewMode::Always);
    m_newPasswordTextField->setLeftView(
        TextFieldHelpers::getLeftImageView(UserInputType(UserInputType::PASSWORD).unSelected()));
    m_newPasswordTextField->setRightViewMode(UITextField::ViewMode::Always);
    m_newPasswordTextField->setRightView(getRightView(false, newPasswordEyeTag, m_newPasswordEyeButton));

    // Always enabled: every tap is checked.
    m_saveButton->setSelected();
    m_saveButton->setCornerRadius();
    m_saveButton->setTitle(StringHelpers::localized(QStringLiteral("Change_Password")));
}

QWidget *ChangePasswordViewController::getRightView(bool isSelected, int tag, UIButton *eyePasswordButton)
{
    // getRightView may run again with the same button. Disconnecting it from this screen first
    // leaves one clicked connection, so a single tap does not toggle twice.
    ViewTags::setTag(eyePasswordButton, tag);
    QWidget *container = TextFieldHelpers::getRightView(eyePasswordButton, isSelected);
    eyePasswordButton->disconnect(this);
    connect(eyePasswordButton, &QPushButton::clicked, this,
            [this, eyePasswordButton] { eyeButtonPressed(eyePasswordButton); });
    return container;
}

void ChangePasswordViewController::eyeButtonPressed(UIButton *sender)
{
    // Any tag other than oldPasswordEyeTag goes to the new password field.
    if (ViewTags::tag(sender) == oldPasswordEyeTag)
        TextFieldHelpers::eyeButtonPressed(m_oldPasswordEyeButton, sender, m_oldPasswordTextField);
    else
        TextFieldHelpers::eyeButtonPressed(m_newPasswordEyeButton, sender, m_newPasswordTextField);
}

void ChangePasswordViewController::backButtonPressed()
{
    if (UINavigationController *navigation = navigationController())
        navigation->popViewController(true);
}

ChangePasswordScene::Request ChangePasswordViewController::requestFromFields() const
{
    return ChangePasswordScene::Request{m_oldPasswordTextField->text(), m_newPasswordTextField->text()};
}

void ChangePasswordViewController::saveButtonPressed()
{
    // Sends nothing yet: the interactor's outcome returns through the presenter into
    // presentProfileValidationResult.
    if (m_output)
        m_output->validateInputFields(requestFromFields());
}

void ChangePasswordViewController::presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response)
{
    // An empty message means NoError. For example, a 6-character new password gives
    // NewPasswordLength, which is shown as an alert, and nothing is sent.
    const QString message = stringRepresentation(response.result);
    if (!message.isEmpty()) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // The fields are read again here rather than passed through, so the request holds whatever
    // they contain now.
    if (m_output)
        m_output->updatePasswordInServer(requestFromFields());
}

void ChangePasswordViewController::presentUpdateResponse(bool isError, const QString &message)
{
    if (isError) {
        CustomAlertView::sharedInstance().showAppAlertView(this, message);
        return;
    }
    // The confirmation has an empty title and the server's message. After a success with no data,
    // that message is empty too.
    auto *alert = new UIAlertController(QString(""), message, UIAlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("passwordChangedAlert"));
    // The OK action holds a QPointer, so it does nothing if the screen is deleted before OK is
    // tapped.
    QPointer<ChangePasswordViewController> self(this);
    alert->addAction(UIAlertAction{StringHelpers::localized(QStringLiteral("Ok_Button")), UIAlertAction::Style::Cancel,
                                   [self](const UIAlertAction &) {
                                       if (self)
                                           self->backButtonPressed();
                                   }});
    present(alert, true);
}

void ChangePasswordViewController::setLook(UITextField *textField, bool isSelected)
{
    // Redraws the row's border and swaps the left icon between the selected and plain images.
    TextFieldHelpers::addLayer(textField->parentWidget(), isSelected);
    const UserInputType kind(UserInputType::PASSWORD);
    textField->setLeftView(TextFieldHelpers::getLeftImageView(isSelected ? kind.selected() : kind.unSelected()));
}

void ChangePasswordViewController::checkFieldsEmpty()
{
    for (const int tag : {oldPasswordFieldTag, newPasswordFieldTag}) {
        // Finds each field by tag under this screen and skips any it does not find. A field
        // holding text looks selected, and an empty one looks plain.
        if (auto *field = qobject_cast<UITextField *>(ViewTags::viewWithTag(this, tag)))
            setLook(field, !field->text().isEmpty());
    }
}

void ChangePasswordViewController::textFieldDidBeginEditing(UITextField *textField)
{
    // Resets both rows from their text first, then marks the focused row selected even if it is
    // empty.
    checkFieldsEmpty();
    setLook(textField, true);
}

void ChangePasswordViewController::textFieldDidEndEditing(UITextField *textField)
{
    Q_UNUSED(textField)
    // A window being closed takes the focus away too; its rows no longer
    // need a look, and replacing their icons then is unsafe.
    if (window()->isHidden())
        return;
    checkFieldsEmpty();
}

bool ChangePasswordViewController::textFieldShouldReturn(UITextField *textField)
{
    // An empty field loses its selected border when Return leaves it, and a field with text keeps
    // it.
    if (textField->text().isEmpty())
        TextFieldHelpers::addLayer(textField->parentWidget(), false);
    // Return in the current password field moves to the new one, and in the new one it closes the
    // keyboard.
    if (textField == m_oldPasswordTextField)
        m_newPasswordTextField->becomeFirstResponder();
    else
        textField->resignFirstResponder();
    return true;
}
