#include "shell/LaunchScreen.h"

#include "platform/animation/LottieAnimationView.h"
#include "platform/ui/UIWindow.h"
#include "shell/SplashViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QWindow>

LaunchScreen::LaunchScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("launchScreen"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, SplashViewController::backgroundColor());
    setPalette(palette);
    setAutoFillBackground(true);
    m_animationView = new LottieAnimationView(SplashViewController::animationName(), this);
    m_animationView->setObjectName(QStringLiteral("launchAnimationView"));
    m_animationView->setContentMode(LottieAnimationView::ContentMode::ScaleAspectFit);
    m_animationView->setBackgroundColor(SplashViewController::backgroundColor());
    m_animationView->setGeometry(SplashViewController::logoFrame(size()));
}

LaunchScreen::~LaunchScreen() = default;

bool LaunchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void LaunchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_animationView->setGeometry(SplashViewController::logoFrame(size()));
}

LaunchScreen *LaunchScreen::showIn(UIWindow *window)
{
    auto *screen = new LaunchScreen(window);
    screen->setGeometry(window->rect());
    screen->raise();
    // Follows the window's size until the first root screen takes over.
    window->installEventFilter(screen);
    QObject::connect(window, &UIWindow::rootViewControllerChanged, screen, [screen] {
        screen->hide();
        screen->deleteLater();
    });
    window->show();
    return screen;
}

void LaunchScreen::waitUntilDrawn()
{
    QWidget *window = this->window();
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    // No socket notifiers: a link from another start stays queued until the
    // launch is ready for it.
    constexpr auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
    QElapsedTimer clock;
    clock.start();
    while (!handle->isExposed() && clock.elapsed() < exposeWaitMs) {
        QCoreApplication::processEvents(flags);
        if (!handle->isExposed())
            QThread::msleep(1);
    }
    if (handle->isExposed())
        window->repaint();
}
