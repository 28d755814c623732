/*
 * Declares the sign-in screen, one object in four roles: a view controller with the usual
 * appearance hooks, the presenter's output that receives credential, login and password-reset
 * reports, the delegate of the forgotten-password view, and the delegate of its text fields.
 * Button handlers and field callbacks pass work on through m_output, which is shared, while the
 * router is owned outright. Both are set from outside after construction, so calls that reach them
 * must tolerate their absence or come after wiring. A forgotten-password flow, when present, is
 * held as an optional and handed out by copy.
 */
#pragma once

#include "kit/ForgotPasswordView.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/SignIn/SignInProtocols.h"

#include <memory>
#include <optional>

class MVButton;
class QLabel;
class SignInRouter;
class UIButton;
class UIScrollView;
class UISwitch;
class UITextField;
struct Notification;

// The sign-in screen: e-mail and password with a remembered password on
// request, the forgotten-password road and the way to sign up. Every message
// reaches the receiver as an alert; no field is marked.
class SignInViewController : public UIViewController,
                             public SignInPresenterOutput,
                             public ForgotPasswordViewDelegate,
                             public UITextFieldDelegate
{
    Q_OBJECT
public:
    explicit SignInViewController(QWidget *parent = nullptr);
    ~SignInViewController() override;

    [[nodiscard]] std::shared_ptr<SignInViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<SignInViewControllerOutput> output) { m_output = std::move(output); }
    // Returns the owned router without giving up ownership; the pointer dies with this controller
    // or at the next setRouter.
    [[nodiscard]] SignInRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<SignInRouter> router);
    // A copy of the current flow; empty until one is set.
    [[nodiscard]] std::optional<ForgotPasswordFlow> forgotPasswordFlow() const { return m_forgotPasswordFlow; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void signInButtonPressed();
    void validateSignInFields();
    void signUpButtonPressed();
    void forgotPasswordButtonPressed();
    [[nodiscard]] bool checkIsValidEmail();
    void rememberMeButtonPressed(UIButton *sender);
    void switchValueDidChange();
    void saveCredentials();

    void presentLoginCredential(const SignIn::Credential::Response &response) override;
    void presentLoginResponse(bool isError, const QString &message) override;
    void presentPasswordResetResponse(bool isError, const QString &message) override;

    void didSelectClose() override;
    void didSelectOption(int optionId) override;

    // The form (fields, looks, remembered values, keyboard, eye).
    void configureSignInViews();
    void assignStoredCredentails();
    void checkFieldsEmpty();
    void registerForKeyboardNotifications();
    void adjustForKeyboard(const Notification &notification);
    [[nodiscard]] QWidget *getLeftImageView(const QString &imageName, bool isSelected);
    [[nodiscard]] QWidget *getRightView(bool isSelected);
    void eyeButtonPressed(UIButton *sender);
    void addLayer(QWidget *view, bool isSelected);

    bool textFieldShouldBeginEditing(UITextField *textField) override;
    void textFieldDidBeginEditing(UITextField *textField) override;
    void textFieldDidEndEditing(UITextField *textField) override;
    bool textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                         const QString &replacement) override;
    bool textFieldShouldReturn(UITextField *textField) override;

private:
    // A QObject cannot be copied, and the raw widget pointers below would otherwise be shared
    // between two screens.
    Q_DISABLE_COPY_MOVE(SignInViewController)

    void loadLayout();
    // Builds a credential request from the current field contents without changing them.
    [[nodiscard]] SignIn::Credential::Request requestFromFields() const;
    void removeKeyboardObservers();

    // Shared with whoever else holds the interactor-side object; the controller is not its only
    // owner.
    std::shared_ptr<SignInViewControllerOutput> m_output;
    // Owned outright: the router is destroyed with the controller or replaced by setRouter.
    std::unique_ptr<SignInRouter> m_router;

    // Every widget pointer starts null and is only usable once it has been assigned.
    UIScrollView *m_signInScrollView = nullptr;
    QWidget *m_emailView = nullptr;
    QWidget *m_passwordView = nullptr;
    UITextField *m_emailIdTextField = nullptr;
    UITextField *m_passwordTextField = nullptr;
    MVButton *m_signInButton = nullptr;
    UIButton *m_signUpButton = nullptr;
    UIButton *m_forgotPasswordButton = nullptr;
    UIButton *m_rememberButton = nullptr;
    UISwitch *m_rememberMeSwitch = nullptr;
    QLabel *m_signInInfoLabel = nullptr;
    QLabel *m_rememberMeLabel = nullptr;
    QLabel *m_haveAccountLabel = nullptr;
    UIButton *m_eyePasswordButton = nullptr;
    std::optional<ForgotPasswordFlow> m_forgotPasswordFlow;
};
