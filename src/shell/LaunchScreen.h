#pragma once

#include <QWidget>

class LottieAnimationView;
class UIWindow;

// What a start shows before its launch runs, as a phone shows an app's
// launch screen: the splash as it first looks (its white background and the
// launch animation's first frame where the splash's logo sits). Drawn on
// the window at once, so the window appears without waiting for the
// launch's work; it goes when the window gets its first root screen, the
// splash, which looks the same.
class LaunchScreen : public QWidget
{
    Q_OBJECT
public:
    // Puts a launch screen on window and shows the window.
    static LaunchScreen *showIn(UIWindow *window);
    // Returns once the screen is drawn (or, when the system does not expose
    // the window within a moment, without waiting longer). Links and pushes
    // from other starts wait meanwhile: nothing is connected to them yet.
    void waitUntilDrawn();

    explicit LaunchScreen(QWidget *parent = nullptr);
    ~LaunchScreen() override;
    Q_DISABLE_COPY_MOVE(LaunchScreen)

    [[nodiscard]] LottieAnimationView *animationView() const { return m_animationView; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int exposeWaitMs = 500;

    LottieAnimationView *m_animationView = nullptr;
};
