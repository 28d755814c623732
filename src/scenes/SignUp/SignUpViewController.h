/*
 * Declares the sign-up screen's controller, which fills four roles at once: it receives the
 * presenter's results, the country picker's choice, and the callbacks of its text fields and of
 * the terms text view. Its output is held in a shared pointer, so other owners may keep it alive,
 * while the router is owned outright and only lent out. Every widget member is a plain pointer
 * that starts null, so each one is set only once the layout is built. The form helpers from
 * configureSignUpViews down are public, next to the delegate overrides.
 */
#pragma once

#include "core/CountryList.h"
#include "kit/CountrySearchDelegate.h"
#include "platform/controls/UITextView.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/SignUp/SignUpProtocols.h"

#include <memory>

class AuthorizationInputView;
class MVButton;
class QLabel;
class SignUpRouter;
class UIButton;
class UIScrollView;
class UITextField;
class UIToolbar;
struct Notification;

// The sign-up screen: first and last name, e-mail, a dial code from the
// country picker, phone number and password, with the terms and privacy
// links. Every message reaches the receiver as an alert; no field is marked.
class SignUpViewController : public UIViewController,
                             public SignUpPresenterOutput,
                             public CountrySearchDelegate,
                             public UITextFieldDelegate,
                             public UITextViewDelegate
{
    Q_OBJECT
public:
    explicit SignUpViewController(QWidget *parent = nullptr);
    ~SignUpViewController() override;

    // Hands out another shared owner of the same output, not a copy.
    [[nodiscard]] std::shared_ptr<SignUpViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<SignUpViewControllerOutput> output) { m_output = std::move(output); }
    // Returns a borrowed pointer that stays valid only while this controller still owns the
    // router.
    [[nodiscard]] SignUpRouter *router() const { return m_router.get(); }
    // Takes ownership of the router and replaces any router held before.
    void setRouter(std::unique_ptr<SignUpRouter> router);

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void addKeyboardObserver();
    void backButtonPressed();
    // The three presenter callbacks, from SignUpPresenterOutput.
    void presentSignUpCredential(const SignUp::Credential::Response &response) override;
    void signUpButtonPressed();
    void countryCallCodePressed();
    void presentSuccessRegisterResponse(const SignUp::Response &response) override;
    void presentRegisterResponse(bool isError, const QString &message) override;
    // Receives the picked country from the country search delegate.
    void didSelectCountry(const CountryList &country) override;

    // The form (looks, fields, Next bar, eye, keyboard, terms text).
    void configureSignUpViews();
    void checkFieldsEmpty();
    void addLayer(QWidget *view, bool isSelected);
    [[nodiscard]] QWidget *getLeftImageView(const QString &imageName);
    [[nodiscard]] QWidget *getRightView(bool isSelected);
    void eyeButtonPressed(UIButton *sender);
    void addNextForPhonePad();
    void Done();
    void textFieldDidChange(UITextField *textField);
    void privayTextViewCustomize();
    void keyboardWillShow(const Notification &notification);
    void keyboardWillHide(const Notification &notification);
    void disableSignUpButton(bool isFieldEmpty);

    // Text field and text view delegate callbacks, overriding the platform delegates.
    bool textFieldShouldBeginEditing(UITextField *textField) override;
    void textFieldDidBeginEditing(UITextField *textField) override;
    void textFieldDidEndEditing(UITextField *textField) override;
    bool textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                         const QString &replacement) override;
    bool textFieldShouldReturn(UITextField *textField) override;
    bool textViewShouldInteractWithURL(UITextView *textView, const QUrl &url, int position, int length) override;

private:
    // Copying or moving is disabled because the unique router and the raw widget pointers cannot
    // be shared between two controllers.
    Q_DISABLE_COPY_MOVE(SignUpViewController)

    void loadLayout();
    // Builds the credential request from the current field contents without changing the
    // controller.
    [[nodiscard]] SignUp::Credential::Request requestFromFields() const;
    void removeKeyboardObservers();
    [[nodiscard]] UITextField *fieldWithTag(int tag) const;

    // Shared with whoever else holds the output; null until setOutput is called.
    std::shared_ptr<SignUpViewControllerOutput> m_output;
    std::unique_ptr<SignUpRouter> m_router;

    UIScrollView *m_signupScrollView = nullptr;
    QWidget *m_signupMainView = nullptr;
    QLabel *m_infoLabel = nullptr;
    QLabel *m_haveAccountLabel = nullptr;
    AuthorizationInputView *m_firstNameTextView = nullptr;
    AuthorizationInputView *m_lastNameTextView = nullptr;
    AuthorizationInputView *m_emailIdTextView = nullptr;
    AuthorizationInputView *m_passwordTextView = nullptr;
    UIButton *m_signInButton = nullptr;
    MVButton *m_signUpButton = nullptr;
    QWidget *m_phoneTextView = nullptr;
    QLabel *m_phoneIconView = nullptr;
    UIButton *m_countryCodeButton = nullptr;
    // The dial code is held in a text field, although the member is named as a label.
    UITextField *m_countryCodeLabel = nullptr;
    UITextField *m_phoneNumberTextField = nullptr;
    UITextView *m_policyTermsText = nullptr;
    QWidget *m_errorView = nullptr;
    UIButton *m_errorCloseButton = nullptr;
    QLabel *m_errorTitle = nullptr;
    UIButton *m_eyePasswordButton = nullptr;
    UIToolbar *m_nextBar = nullptr;
};
