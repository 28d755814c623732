#pragma once

#include "scenes/Profile/AppSettingsType.h"

#include <QPointer>
#include <QWidget>

#include <type_traits>

class QLabel;
class UISwitch;

class AppSettingsViewDelegate
{
public:
    virtual ~AppSettingsViewDelegate() = default;
    // The receiver flipped settingSwitch; its tag tells the setting.
    virtual void didSelectAppSetting(UISwitch *settingSwitch) = 0;
};

// One settings row of the profile screen: an icon, a title and a switch.
// setData() shows a setting (icon, title, switch tag and position); it never
// reaches the delegate. Only the receiver's flips do, once each. Before the
// first setData() the row shows no icon, no title and a switch that is off.
class AppSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AppSettingsView(QWidget *parent = nullptr);
    ~AppSettingsView() override;

    [[nodiscard]] QWidget *appSettingsView() const { return m_appSettingsView; }
    [[nodiscard]] QWidget *settingView() const { return m_settingView; }
    [[nodiscard]] QLabel *settingImage() const { return m_settingImage; }
    [[nodiscard]] QLabel *settingTitle() const { return m_settingTitle; }
    [[nodiscard]] UISwitch *settingSwitch() const { return m_settingSwitch; }

    // Held weakly when the delegate is a QObject (the screen owns the row).
    template<typename T>
    void setDelegate(T *delegate)
    {
        m_delegate = delegate;
        if constexpr (std::is_base_of_v<QObject, T>) {
            m_delegateObject = delegate;
            m_delegateIsObject = delegate != nullptr;
        } else {
            m_delegateObject = nullptr;
            m_delegateIsObject = false;
        }
    }
    [[nodiscard]] AppSettingsViewDelegate *delegate() const;

    void setData(AppSettingsType settingsType, bool isEnable);

    // The switch's action for the receiver's flips.
    void switchValueDidChange(UISwitch *sender);

private:
    Q_DISABLE_COPY_MOVE(AppSettingsView)

    void initializeSubviews();

    QWidget *m_appSettingsView = nullptr;
    QWidget *m_settingView = nullptr;
    QLabel *m_settingImage = nullptr;
    QLabel *m_settingTitle = nullptr;
    UISwitch *m_settingSwitch = nullptr;
    AppSettingsViewDelegate *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
