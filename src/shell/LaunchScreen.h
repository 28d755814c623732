#pragma once

#include <QWidget>

class LottieAnimationView;

// What a start shows before its launch runs (UIWindow::showLaunchScreen),
// as a phone shows an app's launch screen: the splash as it first looks,
// its white background and the launch animation's first frame where the
// splash's logo sits. The splash that replaces it looks the same.
class LaunchScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LaunchScreen(QWidget *parent = nullptr);
    ~LaunchScreen() override;
    Q_DISABLE_COPY_MOVE(LaunchScreen)

    [[nodiscard]] LottieAnimationView *animationView() const { return m_animationView; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LottieAnimationView *m_animationView = nullptr;
};
