#pragma once

#include "kit/VerificationBadge.h"
#include "platform/ui/UIViewController.h"
#include "scenes/Profile/AppSettingsView.h"
#include "scenes/Profile/ProfileProtocols.h"

#include <QPointer>

#include <memory>

class FloatingLabelTextField;
class MVButton;
class ProfileRouter;
class UIScrollView;

// The receiver's account, read-only: names, phone, e-mail with its
// verification badge and a masked password; below them the sound and
// notification rows, Save (enabled by the first flip of either switch, and
// from then on) and the way to the change-password screen.
class ProfileViewController : public UIViewController,
                              public ProfilePresenterOutput,
                              public AppSettingsViewDelegate
{
    Q_OBJECT
public:
    explicit ProfileViewController(QWidget *parent = nullptr);
    ~ProfileViewController() override;

    [[nodiscard]] const std::shared_ptr<ProfileViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ProfileViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] ProfileRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<ProfileRouter> router);

    [[nodiscard]] UIScrollView *profileScrollView() const { return m_profileScrollView; }
    [[nodiscard]] FloatingLabelTextField *firstNameTextField() const { return m_firstNameTextField; }
    [[nodiscard]] FloatingLabelTextField *lastNameTextField() const { return m_lastNameTextField; }
    [[nodiscard]] FloatingLabelTextField *phoneTextField() const { return m_phoneTextField; }
    [[nodiscard]] FloatingLabelTextField *emailTextField() const { return m_emailTextField; }
    [[nodiscard]] FloatingLabelTextField *passwordTextField() const { return m_passwordTextField; }
    [[nodiscard]] AppSettingsView *soundSettingView() const { return m_soundSettingView; }
    [[nodiscard]] AppSettingsView *notifictaionSettingView() const { return m_notifictaionSettingView; }
    [[nodiscard]] MVButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] MVButton *changePasswordButton() const { return m_changePasswordButton; }
    // The e-mail's verification badge.
    [[nodiscard]] VerificationBadge *verifyEmailButton() const { return m_verifyEmailButton; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void changePasswordButtonPressed();
    void saveButtonPressed();

    // ProfilePresenterOutput
    void presentSaveProfileResponse(bool isError, const QString &message) override;
    void presentGetProfileResponse(const std::optional<FormattedProfile> &response, bool isError,
                                   const QString &message) override;

    // AppSettingsViewDelegate
    void didSelectAppSetting(UISwitch *settingSwitch) override;

private:
    Q_DISABLE_COPY_MOVE(ProfileViewController)

    void loadLayout();
    void configureViews();
    void configureTextFieldProperties(FloatingLabelTextField *textField, const QString &title);
    // The e-mail field's right view: the badge, showing isVerified.
    [[nodiscard]] QWidget *getRightView(bool isVerified);
    // Asks the interactor for the profile, once per screen.
    void getUserProfile();
    // Shows the two settings in their rows and has the interactor hold the
    // same values, so what a save sends is what the switches show.
    void showSettings(bool sound, bool notifications);

    std::shared_ptr<ProfileViewControllerOutput> m_output;
    std::unique_ptr<ProfileRouter> m_router;

    UIScrollView *m_profileScrollView = nullptr;
    FloatingLabelTextField *m_firstNameTextField = nullptr;
    FloatingLabelTextField *m_lastNameTextField = nullptr;
    FloatingLabelTextField *m_phoneTextField = nullptr;
    FloatingLabelTextField *m_emailTextField = nullptr;
    FloatingLabelTextField *m_passwordTextField = nullptr;
    AppSettingsView *m_soundSettingView = nullptr;
    AppSettingsView *m_notifictaionSettingView = nullptr;
    MVButton *m_saveButton = nullptr;
    MVButton *m_changePasswordButton = nullptr;
    // Made with the screen; the e-mail field owns it once it is its right view.
    QPointer<VerificationBadge> m_verifyEmailButton;
    bool m_profileRequestPending = false;
    // A flip not saved yet: shown again, the screen offers Save only then.
    bool m_settingsUnsaved = false;
};
