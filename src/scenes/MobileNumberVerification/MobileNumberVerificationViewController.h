#pragma once

#include "platform/foundation/Timer.h"
#include "platform/ui/UITextFieldDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationProtocols.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationRouter.h"

#include <QPointer>

#include <memory>

class MVButton;
class QLabel;
class UIToolbar;
class UITextField;

// The one-time-code screen: the info line, the code field (six ASCII digits
// at most, a "Done" bar above the keyboard), verify and resend. Resend waits
// resendTimerInterval after the screen loads and after each tap; the wait
// ends when the screen disappears. Every message is an alert; a verified
// number returns to sign-in without one.
class MobileNumberVerificationViewController : public UIViewController,
                                               public MobileNumberVerificationPresenterOutput,
                                               public UITextFieldDelegate
{
    Q_OBJECT
public:
    // The wait before a code may be asked for again, in seconds.
    static constexpr double resendTimerInterval = 6.0;
    // The longest code the field takes.
    static constexpr int codeMaxLength = 6;

    explicit MobileNumberVerificationViewController(QWidget *parent = nullptr);
    ~MobileNumberVerificationViewController() override;

    [[nodiscard]] std::shared_ptr<MobileNumberVerificationViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<MobileNumberVerificationViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] MobileNumberVerificationRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<MobileNumberVerificationRouter> router);

    // The resend wait; takes effect from the next start of the timer (tests
    // set it before the screen loads).
    void setResendInterval(double seconds) { m_resendInterval = seconds; }
    [[nodiscard]] double resendInterval() const { return m_resendInterval; }
    // The resend timer: unscheduled until the screen loads, then the last one
    // started.
    [[nodiscard]] Timer *timer() const { return m_timer; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void backButtonPressed();

    void configureMobileVerifyViews();
    void addNextForPhonePad();
    void Done();
    void verifyButtonPressed();
    void resendButtonPressed();
    void addLayer(QWidget *view, bool isSelected);
    void runTimer();
    void updateTimer();

    // MobileNumberVerificationPresenterOutput
    void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) override;
    void presentGetOTPResponse(bool isError, const QString &message) override;
    void presentVerifyOTPResponse(bool isError, const QString &message) override;
    void presentTitleForVerify(const QString &title) override;

    // UITextFieldDelegate
    void textFieldDidBeginEditing(UITextField *textField) override;
    bool textFieldShouldChangeCharacters(UITextField *textField, int position, int length,
                                         const QString &replacement) override;
    bool textFieldShouldReturn(UITextField *textField) override;

private:
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationViewController)

    void loadLayout();

    std::shared_ptr<MobileNumberVerificationViewControllerOutput> m_output;
    std::unique_ptr<MobileNumberVerificationRouter> m_router;

    QLabel *m_infoLabel = nullptr;
    UITextField *m_OTPTextField = nullptr;
    MVButton *m_verifyButton = nullptr;
    MVButton *m_resendOTPButton = nullptr;
    UIToolbar *m_doneBar = nullptr;
    QPointer<Timer> m_timer;
    double m_resendInterval = resendTimerInterval;
};
