// Linked into the two programs the first-frame benchmark starts (the app and
// a bare window): when the first widget has painted, prints
// "first-frame <CLOCK_MONOTONIC ns>" on standard output; then the program
// runs on for ZUVEL_BENCH_LINGER_MS milliseconds (default 0) and quits the
// usual way, so what it would save on quitting is saved. In the app,
// ZUVEL_BENCH_API_URL points its requests at the benchmark's server.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#ifdef ZUVEL_FIRST_FRAME_APP
#include "core/Zuvel_Keys.h"
#endif

#include <cstdio>
#include <ctime>

namespace {

class FirstFrameProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any widget: a window fully covered by opaque children gets no
        // paint event of its own.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            if (!m_seen) {
                m_seen = true;
                // Once this paint, and the flush that ends it, are done: in
                // the event loop, the next thing it does; a paint asked for
                // outside it (QWidget::repaint()) is done when the program
                // next hands any object an event.
                QMetaObject::invokeMethod(this, &FirstFrameProbe::report, Qt::QueuedConnection);
            }
        } else if (m_seen && !m_reported) {
            report();
        }
        return false;
    }

private:
    void report()
    {
        if (m_reported)
            return;
        m_reported = true;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-frame %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::instance()->removeEventFilter(this);
        const int linger = qEnvironmentVariableIntValue("ZUVEL_BENCH_LINGER_MS");
        QTimer::singleShot(linger, QCoreApplication::instance(), &QCoreApplication::quit);
    }

    bool m_seen = false;
    bool m_reported = false;
};

void installProbe()
{
#ifdef ZUVEL_FIRST_FRAME_APP
    const QString api = qEnvironmentVariable("ZUVEL_BENCH_API_URL");
    if (!api.isEmpty())
        Zuvel_Keys::setApiBaseUrlForTesting(api);
#endif
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new FirstFrameProbe(app));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
