#include "platform/ui/WindowSystemStart.h"

#include <QApplication>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The handler before the watch's: every message goes on to it, during the
// watch and after (a message under way on another thread as the watch
// ends still reaches it).
std::atomic<QtMessageHandler> g_next{nullptr};

// What the watch has heard while the application object is made, under
// g_lock: Qt may log from any thread, several at once.
struct Watch
{
    Qt::HANDLE thread; // the one making the application object
    const WindowSystemStart::NoDisplay *noDisplay;
    QStringList unreached; // each display a platform could not reach, as tried
};
QBasicMutex g_lock;
Watch *g_watch = nullptr;

QString valueOf(const char *variable)
{
    return u'"' + qEnvironmentVariable(variable) + u'"';
}

// What a platform's warning that it could not reach its display says of
// the display, in plain words; empty for any other message. Qt's own words
// are read, never its platform choice again.
QString unreachedDisplay(const QMessageLogContext &context, const QString &message)
{
    const QLatin1StringView category(context.category ? context.category : "default");
    // X: the name is DISPLAY's, or the -display option's.
    constexpr QLatin1StringView x("could not connect to display");
    if (category == QLatin1StringView("qt.qpa.xcb") && message.startsWith(x)) {
        const QString name = message.sliced(x.size()).trimmed();
        if (name != qEnvironmentVariable("DISPLAY").trimmed())
            return QStringLiteral("-display is \"%1\", which could not be reached").arg(name);
        return qEnvironmentVariableIsSet("DISPLAY")
                   ? QStringLiteral("DISPLAY is %1, which could not be reached").arg(valueOf("DISPLAY"))
                   : QStringLiteral("DISPLAY is unset");
    }
    // Wayland: its client library connects to WAYLAND_DISPLAY's socket.
    if (category == QLatin1StringView("default")
        && message.startsWith(QLatin1StringView("Failed to create wl_display"))) {
        return qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                   ? QStringLiteral("WAYLAND_DISPLAY is %1, which could not be reached").arg(valueOf("WAYLAND_DISPLAY"))
                   : QStringLiteral("WAYLAND_DISPLAY is unset");
    }
    return {};
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg) {
        std::unique_lock lock(g_lock);
        if (g_watch && type != QtFatalMsg) {
            if (const QString unreached = unreachedDisplay(context, message); !unreached.isEmpty())
                g_watch->unreached.append(unreached);
        } else if (g_watch && !g_watch->unreached.isEmpty() && QThread::currentThreadId() == g_watch->thread
                   && QGuiApplication::platformName().isEmpty()) {
            // Qt ends the start, no platform started, after a platform
            // could not reach its display. The application object is
            // half made: nothing of it, nor of the process's statics, is
            // run down; nothing of the app's has been written yet.
            const QString reason = QStringLiteral("there is no display to show the window on (%1)")
                                       .arg(g_watch->unreached.join(QStringLiteral("; ")));
            const WindowSystemStart::NoDisplay &noDisplay = *g_watch->noDisplay;
            lock.unlock();
            const int status = noDisplay(reason);
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    if (const QtMessageHandler next = g_next.load())
        next(type, context, message);
}

} // namespace

std::unique_ptr<QApplication> WindowSystemStart::makeApplication(int &argc, char **argv, const NoDisplay &noDisplay)
{
    Watch watch{QThread::currentThreadId(), &noDisplay, {}};
    {
        const std::lock_guard lock(g_lock);
        g_watch = &watch;
    }
    const QtMessageHandler before = qInstallMessageHandler(&onMessage);
    g_next.store(before);

    auto app = std::make_unique<QApplication>(argc, argv);

    {
        const std::lock_guard lock(g_lock);
        g_watch = nullptr;
    }
    // A handler installed meanwhile (it goes on to this one) is kept.
    if (const QtMessageHandler current = qInstallMessageHandler(before); current != &onMessage)
        qInstallMessageHandler(current);
    return app;
}
