#pragma once

#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/ChangePassword/ChangePasswordProtocols.h"

#include <memory>

class ChangePasswordRouter;
class MVButton;
class UIButton;
class UITextField;

// The signed-in receiver changes the password: the current one and a new
// one, each with an eye that shows it in clear, and Change password. The
// checks' messages and the server's refusals come as alerts; after a change
// the screen pops itself once the receiver has read the confirmation.
class ChangePasswordViewController : public UIViewController,
                                     public ChangePasswordPresenterOutput,
                                     public UITextFieldDelegate
{
    Q_OBJECT
public:
    // The view tags the form finds its two fields and two eyes by.
    static constexpr int oldPasswordFieldTag = 1000;
    static constexpr int newPasswordFieldTag = 1001;
    static constexpr int oldPasswordEyeTag = 2000;
    static constexpr int newPasswordEyeTag = 2001;

    explicit ChangePasswordViewController(QWidget *parent = nullptr);
    ~ChangePasswordViewController() override;

    [[nodiscard]] const std::shared_ptr<ChangePasswordViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ChangePasswordViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] ChangePasswordRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<ChangePasswordRouter> router);

    [[nodiscard]] UITextField *oldPasswordTextField() const { return m_oldPasswordTextField; }
    [[nodiscard]] UITextField *newPasswordTextField() const { return m_newPasswordTextField; }
    [[nodiscard]] MVButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] UIButton *oldPasswordEyeButton() const { return m_oldPasswordEyeButton; }
    [[nodiscard]] UIButton *newPasswordEyeButton() const { return m_newPasswordEyeButton; }

    void awakeFromNib() override;
    void viewDidLoad() override;

    void backButtonPressed();
    void saveButtonPressed();
    void eyeButtonPressed(UIButton *sender);

    // ChangePasswordPresenterOutput
    void presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response) override;
    void presentUpdateResponse(bool isError, const QString &message) override;

    // UITextFieldDelegate
    void textFieldDidBeginEditing(UITextField *textField) override;
    void textFieldDidEndEditing(UITextField *textField) override;
    bool textFieldShouldReturn(UITextField *textField) override;

private:
    Q_DISABLE_COPY_MOVE(ChangePasswordViewController)

    void loadLayout();
    void configureMobileVerifyViews();
    [[nodiscard]] QWidget *getRightView(bool isSelected, int tag, UIButton *eyePasswordButton);
    // A field holding text, or being edited, looks selected; an empty one plain.
    void checkFieldsEmpty();
    void setLook(UITextField *textField, bool isSelected);
    [[nodiscard]] ChangePasswordScene::Request requestFromFields() const;

    std::shared_ptr<ChangePasswordViewControllerOutput> m_output;
    std::unique_ptr<ChangePasswordRouter> m_router;

    UITextField *m_oldPasswordTextField = nullptr;
    UITextField *m_newPasswordTextField = nullptr;
    MVButton *m_saveButton = nullptr;
    UIButton *m_oldPasswordEyeButton = nullptr;
    UIButton *m_newPasswordEyeButton = nullptr;
};
