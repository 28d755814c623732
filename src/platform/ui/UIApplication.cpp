#include "platform/ui/UIApplication.h"

#include "platform/ui/KeyboardNotifications.h"
#include "platform/ui/UIWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcApplication, "zuvel.platform.application")

UIApplication::UIApplication() = default;

void UIApplication::prepareWindowSystem()
{
    // On X, frames go as plain image requests, not through shared memory:
    // with shared memory Qt waits for the server to let go of the last
    // frame before it paints the next, a round trip that is most of what a
    // small animated frame costs (more than half of a waiting splash's
    // processor time). A phone-sized window's whole frame is cheap to send.
    // Whoever sets the variable keeps the choice.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

UIApplication *UIApplication::shared()
{
    static UIApplication *instance = [] {
        auto *app = new UIApplication;
        if (QCoreApplication::instance()) {
            app->setParent(QCoreApplication::instance());
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, app,
                    &UIApplication::willTerminate);
        }
        return app;
    }();
    return instance;
}

UIWindow *UIApplication::keyWindow() const
{
    return m_keyWindow;
}

void UIApplication::setKeyWindow(UIWindow *window)
{
    if (m_keyWindow == window)
        return;
    m_keyWindow = window;
    emit keyWindowChanged(window);
}

bool UIApplication::openURL(const QUrl &url)
{
    const bool opened = m_urlOpener ? m_urlOpener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcApplication) << "nothing opens" << url.scheme() << "addresses here";
    return opened;
}

void UIApplication::dispatchMain(std::function<void()> work)
{
    QMetaObject::invokeMethod(shared(), std::move(work), Qt::QueuedConnection);
}

void UIApplication::finishLaunching(const QVariantMap &launchOptions)
{
    if (m_launched)
        return;
    m_launched = true;
    KeyboardNotifications::install();
    emit didFinishLaunching(launchOptions);
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { onApplicationStateChanged(int(state)); });
        onApplicationStateChanged(int(gui->applicationState()));
    }
}

void UIApplication::onApplicationStateChanged(int value)
{
    const auto state = Qt::ApplicationState(value);
    State next = State::Inactive;
    if (state == Qt::ApplicationActive)
        next = State::Active;
    else if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        next = State::Background;
    if (next == m_state)
        return;
    const State previous = m_state;
    if (previous == State::Active)
        emit willResignActive();
    if (next == State::Background) {
        m_state = next;
        emit didEnterBackground();
        return;
    }
    if (previous == State::Background)
        emit willEnterForeground();
    m_state = next;
    if (next == State::Active)
        emit didBecomeActive();
}
