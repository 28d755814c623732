/*
 * Builds the screen shown before the launch runs. The background is filled with the splash's
 * background colour, and the splash's animation view sits in the splash's logo frame. The frame is
 * worked out again on every resize.
 */
#include "shell/LaunchScreen.h"

#include "platform/animation/LottieAnimationView.h"
#include "shell/SplashViewController.h"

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
    // size() is still the constructed size here, before any layout; resizeEvent places the view
    // again once the real size is known.
    m_animationView->setGeometry(SplashViewController::logoFrame(size()));
}

LaunchScreen::~LaunchScreen() = default;

void LaunchScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_animationView->setGeometry(SplashViewController::logoFrame(size()));
}
