#pragma once

#include <QString>

class UIAlertController;
class UIViewController;
class UIWindow;

// The one way the app shows a short message: an alert with an empty title,
// the message, and an "Okay" cancel button (or no button at all for the
// maintenance message). The alert goes over the top-most screen presented
// from the chosen one, so it is never dropped because that screen already
// presents something. An alert raised while the application's window has no
// screen yet (early in the launch) waits on that window and is shown as soon
// as a screen is there.
class CustomAlertView
{
public:
    static CustomAlertView &sharedInstance();

    // On the screen vc (or what it presents). Gives the alert for
    // withdraw(), as showAlertView does.
    UIAlertController *showAppAlertView(UIViewController *vc, const QString &message);
    // On the key window's root screen: the first screen of its stack when it
    // is an AppNavigationController. Gives the alert for withdraw(); it goes
    // once answered, so hold it in a QPointer.
    UIAlertController *showAlertView(const QString &message);
    // Like showAlertView, with no button: it stays until the process ends,
    // or until withdrawn.
    UIAlertController *showMaintainenceMessage(const QString &message);

    // Presents an alert built by the caller the same way: over vc's chain,
    // or the root screen's when vc is null or not on a window. Takes
    // ownership; with no window to show it on at all, the alert is dropped.
    void presentAlert(UIViewController *vc, UIAlertController *alert);
    // Takes back an alert that no longer holds: off the screen, or dropped
    // while it waits for one. Nothing happens for one already gone.
    void withdraw(UIAlertController *alert);

    // Where an alert for base goes: base, or the last screen of the chain of
    // screens presented from it.
    [[nodiscard]] static UIViewController *presentationTarget(UIViewController *base);
    // The screen showAlertView starts from, or nullptr.
    [[nodiscard]] static UIViewController *rootPresenter();

private:
    CustomAlertView() = default;
    Q_DISABLE_COPY_MOVE(CustomAlertView)

    UIAlertController *present(UIViewController *base, const QString &message, bool withOkay);
    // Keeps alert on the window that will show it, hidden, until a screen is there.
    void hold(UIAlertController *alert);
    void watch(UIWindow *window);
    void presentHeldAlerts();

    bool m_watchesKeyWindow = false;
    bool m_presentQueued = false;
};
