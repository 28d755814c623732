#pragma once

#include <QColor>
#include <QPointer>

class QVariantAnimation;
class QWidget;
class UIWindow;
class ActivityRingView;

// The blocking loading indicator: a clear layer over the whole window that
// takes every touch and every key typed in the window, with a white card and
// a theme-coloured ring that grows from a dot every 1.5 s. The keyboard stays
// on the control that has it.
//
// lockView() calls are counted: the indicator shows from the first and hides
// when as many unlock() calls have come; an unlock() with no lock pending
// does nothing. reset() hides it whatever the count (forced sign-out).
class ActivityIndicator
{
public:
    static ActivityIndicator &shared();

    void lockView();
    void unlock();
    void reset();

    [[nodiscard]] int lockCount() const { return m_lockCount; }
    [[nodiscard]] bool isShown() const;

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

    QPointer<QWidget> m_container;
    QPointer<QWidget> m_loadingView;
    QPointer<ActivityRingView> m_preLoader;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QObject> m_keyBlocker;
    int m_lockCount = 0;
};
