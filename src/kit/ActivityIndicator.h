#pragma once

#include <QColor>
#include <QList>
#include <QPointer>

class QVariantAnimation;
class QWidget;
class UIWindow;
class ActivityRingView;

// The blocking loading indicator: a clear layer over the whole window that
// takes every touch and every key typed in the window, with a white card and
// a theme-coloured ring that grows from a dot every 1.5 s. The keyboard stays
// on the control that has it; should that control go meanwhile, the layer
// holds the keyboard. To a screen reader the layer is "Please wait", a busy
// progress bar, over the screen; a wait is read out once (when it lasts, at
// the first key it turns away, or as it takes the keyboard), keys typed on
// say it again now and then (a burst of keys is one try, also over the
// short waits it meets one after another, F5 pressed again and again), and
// when it is over, its end is read out if it was heard and its outcome is
// not (the keyboard moving, an alert, an announcement, during the wait or
// as it ends).
//
// lockView() calls are counted: the indicator shows from the first and hides
// when as many unlock() calls have come; an unlock() with no lock pending
// does nothing. reset() hides it whatever the count (forced sign-out).
//
// lockViewUnseen() is a wait over the window whose screen shows it in its
// own way (the splash's launch animation): held and heard as any wait, but
// the card and its ring are left out while only such waits are on. These
// locks are counted apart and end with unlockUnseen() (or reset()).
//
// lockView(view) shows the same card and ring over view alone (a web page
// while it loads): the rest of the window, its navigation bar and the keys
// that go Back, open the menu or back out, stays in use. view takes no
// click meanwhile, and Tab and a screen reader pass it by; the keyboard, if
// it was in view, waits in the layer (keys typed there say "Loading" again
// now and then, as keys typed on during a wait over the window say theirs)
// and goes back when it hides. These
// locks are counted per view, apart from the window's, and end with
// unlock(view), reset() or the view.
class ActivityIndicator
{
public:
    static ActivityIndicator &shared();

    void lockView();
    void unlock();
    void lockViewUnseen();
    void unlockUnseen();
    void lockView(QWidget *view);
    void unlock(QWidget *view);
    void reset();

    // The window's locks and every view's.
    [[nodiscard]] int lockCount() const;
    // Over the window or over any view.
    [[nodiscard]] bool isShown() const;
    // A wait over the window is on, or has just ended and the answer that
    // ended it is still having its turn: what shows now is its outcome.
    [[nodiscard]] bool isWaiting() const;
    // The layer over view while view is locked, else nullptr.
    [[nodiscard]] QWidget *layerOver(const QWidget *view) const;

    // The application delegate's window, or nullptr.
    [[nodiscard]] static UIWindow *sharedWindow();

    void animateLoadingView(QWidget *uiView);
    void hideActivityIndicator(QWidget *uiView);

    [[nodiscard]] static QColor UIColorFromHex(quint32 rgbValue, double alpha = 1.0);

    [[nodiscard]] QWidget *container() const;
    [[nodiscard]] QWidget *loadingView() const;
    [[nodiscard]] QWidget *preLoader() const;

private:
    ActivityIndicator();
    ~ActivityIndicator();
    Q_DISABLE_COPY_MOVE(ActivityIndicator)

    void ensureViews();
    void configLoadingView(QWidget *loadingView);
    void configLoadingViewLayer(QWidget *loadingView);
    void configPreLoaderView(ActivityRingView *preLoader);

    struct ViewLock
    {
        QPointer<QWidget> view;
        QPointer<QWidget> layer;
        QPointer<QWidget> previousFocus;
        int count = 0;
    };
    void showOver(ViewLock &lock);
    static void hideOver(ViewLock &lock);
    void endWindowLock();
    // The card and its ring show while a wait over the window that is seen is on.
    void showCardIfSeen();

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_loadingView;
    QPointer<ActivityRingView> m_preLoader;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QObject> m_keyBlocker;
    QPointer<QObject> m_voice;
    int m_lockCount = 0;
    // Of m_lockCount, the waits whose screen shows them itself.
    int m_unseenLockCount = 0;
    QList<ViewLock> m_viewLocks;
};
