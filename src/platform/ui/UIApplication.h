#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class UIApplicationDelegate;
class UIWindow;

// The process's application object: the delegate, the key window, the
// life-cycle signals and a few process-wide settings.
class UIApplication : public QObject
{
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };
    enum class StatusBarStyle { Default, LightContent };

    static UIApplication *shared();
    // Settings for the whole process that Qt reads as its window system
    // starts: call before the QApplication is made.
    static void prepareWindowSystem();

    [[nodiscard]] UIApplicationDelegate *delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(UIApplicationDelegate *delegate) { m_delegate = delegate; }

    [[nodiscard]] UIWindow *keyWindow() const;
    // Emits keyWindowChanged when the key window becomes another one.
    void setKeyWindow(UIWindow *window);

    // Hands url to the desktop (the software centre for a store page, the
    // browser for a web page); false when nothing could open it.
    bool openURL(const QUrl &url);
    // Tests: what opens addresses instead of the desktop ({} restores it).
    void setURLOpener(std::function<bool(const QUrl &)> opener) { m_urlOpener = std::move(opener); }

    [[nodiscard]] State applicationState() const { return m_state; }
    [[nodiscard]] StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style) { m_statusBarStyle = style; }
    [[nodiscard]] int applicationIconBadgeNumber() const { return m_badge; }
    void setApplicationIconBadgeNumber(int number) { m_badge = number; }
    [[nodiscard]] bool isBatteryMonitoringEnabled() const { return m_batteryMonitoring; }
    void setBatteryMonitoringEnabled(bool enabled) { m_batteryMonitoring = enabled; }

    // Runs work on the main thread's event loop, after the current event.
    static void dispatchMain(std::function<void()> work);

    // Launch: emits didFinishLaunching once, then follows the desktop
    // application state (active, inactive, hidden) with the life-cycle signals.
    void finishLaunching(const QVariantMap &launchOptions = {});

signals:
    void didFinishLaunching(const QVariantMap &launchOptions);
    void keyWindowChanged(UIWindow *window);
    void willResignActive();
    void didEnterBackground();
    void willEnterForeground();
    void didBecomeActive();
    void willTerminate();

private:
    UIApplication();
    Q_DISABLE_COPY_MOVE(UIApplication)

    void onApplicationStateChanged(int state);

    UIApplicationDelegate *m_delegate = nullptr;
    QPointer<UIWindow> m_keyWindow;
    std::function<bool(const QUrl &)> m_urlOpener;
    State m_state = State::Inactive;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    int m_badge = 0;
    bool m_batteryMonitoring = false;
    bool m_launched = false;
};
