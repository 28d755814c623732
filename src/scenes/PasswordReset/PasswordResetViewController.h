#pragma once

#include "platform/foundation/Timer.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/PasswordReset/PasswordResetProtocols.h"
#include "scenes/PasswordReset/PasswordResetRouter.h"

#include <QPointer>

#include <memory>

class MVButton;
class QLabel;
class UIButton;
class UIToolbar;
class UITextField;

// The password-reset screen: the e-mailed code (six ASCII digits at most, a
// "Done" bar above the keyboard) and a new password with its eye, the change
// button and resend. Resend waits resendTimerInterval after the screen loads
// and after each tap; the wait ends when the screen disappears. A changed
// password is confirmed in an alert whose "Ok" forgets the remembered
// password and returns to sign-in.
class PasswordResetViewController : public UIViewController,
                                    public PasswordResetPresenterOutput,
                                    public UITextFieldDelegate
{
    Q_OBJECT
public:
    static constexpr double resendTimerInterval = 6.0;
    static constexpr int codeMaxLength = 6;
    // The view tags of the two fields.
    static constexpr int codeFieldTag = 1000;
    static constexpr int passwordFieldTag = 1001;

    explicit PasswordResetViewController(QWidget *parent = nullptr);
    ~PasswordResetViewController() override;

    [[nodiscard]] std::shared_ptr<PasswordResetViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<PasswordResetViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] PasswordResetRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<PasswordResetRouter> router);

    // The resend wait; takes effect from the next start of the timer (tests
    // set it before the screen loads).
    void setResendInterval(double seconds) { m_resendInterval = seconds; }
    [[nodiscard]] double resendInterval() const { return m_resendInterval; }
    [[nodiscard]] Timer *timer() const { return m_timer; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void backButtonPressed();

    void configureMobileVerifyViews();
    [[nodiscard]] QWidget *getRightView(bool isSelected);
    void eyeButtonPressed(UIButton *sender);
    void addNextForPhonePad();
    void Done();
    void verifyButtonPressed();
    void resendButtonPressed();
    void addLayer(QWidget *view, bool isSelected);
    void runTimer();
    void updateTimer();
    void checkFieldsEmpty();
    [[nodiscard]] QWidget *getLeftImageView(const QString &imageName);

    // PasswordResetPresenterOutput
    void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) override;
    void presentGetOTPResponse(bool isError, const QString &message) override;
    void presentVerifyOTPResponse(bool isError, const QString &message) override;
    void presentTitleForVerify(const QString &title) override;

    // UITextFieldDelegate
    void textFieldDidBeginEditing(UITextField *textField) override;
    void textFieldDidEndEditing(UITextField *textField) override;
    bool textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                         const QString &replacement) override;
    bool textFieldShouldReturn(UITextField *textField) override;

private:
    Q_DISABLE_COPY_MOVE(PasswordResetViewController)

    void loadLayout();
    [[nodiscard]] PasswordResetModel::Credential::Request requestFromFields() const;
    void presentPasswordChanged(const QString &message);

    std::shared_ptr<PasswordResetViewControllerOutput> m_output;
    std::unique_ptr<PasswordResetRouter> m_router;

    QLabel *m_infoLabel = nullptr;
    UITextField *m_OTPTextField = nullptr;
    UITextField *m_passwordTextField = nullptr;
    QWidget *m_passwordView = nullptr;
    MVButton *m_verifyButton = nullptr;
    MVButton *m_resendOTPButton = nullptr;
    UIToolbar *m_doneBar = nullptr;
    QPointer<Timer> m_timer;
    UIButton *m_eyePasswordButton = nullptr;
    double m_resendInterval = resendTimerInterval;
};
