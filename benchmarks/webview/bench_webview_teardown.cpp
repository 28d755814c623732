// Whether letting web views go can end the process. Each run, a program of
// its own, shows web views a few at a time in a window, each drawing a page
// that animates every frame, and lets them go at random moments: while the
// page loads, just as it has loaded, and while it draws; the page screen's
// way (a screen that goes), and at the end with views still on screen, the
// application quitting. The runs are counted by how they ended (a crash
// being a signal, or the engine's "pure virtual method called"), with the
// views each made and let go, and the longest a view let go was still
// handed a frame after it went.
//
// --quit: each run shows its views until they have drawn a while, then
// closes their window, as a person closes the app's, which quits it: how
// long from the window closing to the process's end, and the frames the
// views' items were handed after the window hid and after the event loop
// had ended (--still: pages that draw once and stay still, as the app's do;
// --sparse: pages still but for a line that changes every 300 ms, so that
// a window may close as a single frame is under way).
//
//   build/benchmarks/bench_webview_teardown [--runs N] [--views N] [--together N] [--quit [--still|--sparse]]
// (offscreen unless QT_QPA_PLATFORM says otherwise.)

#include "platform/webview/UIWebView.h"
#include "support/LoadAverage.h"
#include "support/PageFrames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <QHBoxLayout>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr char kChildVariable[] = "ZUVEL_BENCH_TEARDOWN_CHILD";

// A page that draws every frame: a box spinning and a canvas repainted.
const char kAnimatedPage[] =
    "<!doctype html><title>drawing</title><style>"
    "@keyframes spin { from { transform: rotate(0deg); } to { transform: rotate(360deg); } }"
    "div { width: 160px; height: 160px; background: linear-gradient(#d33, #33d); animation: spin 0.4s linear infinite; }"
    "</style><div></div><canvas id=\"c\" width=\"340\" height=\"340\"></canvas><script>"
    "const c = document.getElementById('c').getContext('2d'); let t = 0;"
    "function draw() { t += 7; c.fillStyle = 'hsl(' + (t % 360) + ', 80%, 50%)'; c.fillRect(0, 0, 340, 340);"
    " c.fillStyle = '#fff'; c.fillText(String(t), 20 + t % 300, 40); requestAnimationFrame(draw); }"
    "draw();</script>";

// A page drawn once, as the app's own pages are.
const char kStillPage[] =
    "<!doctype html><title>still</title><h1>Support</h1><p>Write to us, or call; we answer within a day.</p>"
    "<p><a href=\"mailto:support@zuvel.example\">support@zuvel.example</a></p>";

// A still page but for one line, changed every 300 ms.
const char kSparsePage[] =
    "<!doctype html><title>sparse</title><h1>Support</h1><p id=\"n\">0</p><script>"
    "let n = 0; setInterval(() => { document.getElementById('n').textContent = String(++n); }, 300);</script>";

enum class Pages { Drawing, Still, Sparse };

// Watches the items a view's pages are drawn in, from the moment the view
// is let go: the frames handed to them after (each a queued call), and
// how long before going each was last handed one, or let go.
class LateFrames : public QObject
{
public:
    LateFrames() { m_clock.start(); }

    void watch(UIWebView *view)
    {
        const qint64 at = m_clock.elapsed();
        for (QQuickItem *item : pageItems(view)) {
            if (m_items.contains(item))
                continue;
            item->installEventFilter(this);
            m_items.insert(item, {at, at});
            connect(item, &QObject::destroyed, this, [this, item] {
                const qint64 quiet = m_clock.elapsed() - m_items.take(item).lastMs;
                closestMs = closestMs < 0 ? quiet : std::min(closestMs, quiet);
            });
        }
    }

    int frames = 0;
    // The latest a frame came after its view was let go.
    qint64 latestMs = -1;
    // The shortest time between an item's last frame (or its view being
    // let go) and its going.
    qint64 closestMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto found = m_items.find(watched);
        if (event->type() == QEvent::MetaCall && found != m_items.end()) {
            ++frames;
            found->lastMs = m_clock.elapsed();
            latestMs = std::max(latestMs, found->lastMs - found->letGoMs);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Item
    {
        qint64 letGoMs;
        qint64 lastMs;
    };
    QElapsedTimer m_clock;
    QHash<QObject *, Item> m_items;
};

int child(int argc, char **argv, int views, int together)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(4 * 380, 700);
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    window.show();

    LateFrames late;
    int made = 0;
    int letGo = 0;
    QList<QPointer<UIWebView>> shown;
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));

    const auto letGoOf = [&](UIWebView *view) {
        late.watch(view);
        ++letGo;
        delete view;
    };
    std::function<void()> makeOne = [&] {
        if (made >= views) {
            if (std::none_of(shown.cbegin(), shown.cend(), [](const auto &view) { return !view.isNull(); }))
                app.quit();
            return;
        }
        auto *view = new UIWebView(&window);
        row->addWidget(view);
        view->show();
        ++made;
        shown.append(view);
        const int when = int(random.bounded(4));   // while loading, as it loads, while drawing, kept to the end
        const int afterMs = int(random.bounded(400));
        QPointer<UIWebView> guard(view);
        if (when == 0) {
            QTimer::singleShot(int(random.bounded(30)), &app, [&, guard] {
                if (guard)
                    letGoOf(guard);
                makeOne();
            });
        } else if (when == 3 && made > views - together) {
            // Stays on screen until the application quits.
        } else {
            QObject::connect(view, &UIWebView::didFinishLoad, &app, [&, guard, when, afterMs] {
                QTimer::singleShot(when == 1 ? 0 : afterMs, &app, [&, guard] {
                    if (guard)
                        letGoOf(guard);
                    makeOne();
                });
            });
        }
        view->loadHTMLString(QString::fromLatin1(kAnimatedPage));
        if (when == 3 && made > views - together)
            makeOne();
    };
    for (int i = 0; i < together; ++i)
        makeOne();
    // Views kept to the end go as the application quits.
    QTimer::singleShot(0, &app, [&] {
        QTimer *end = new QTimer(&app);
        QObject::connect(end, &QTimer::timeout, &app, [&] {
            if (made < views)
                return;
            // Those still on screen go as the application quits.
            for (const QPointer<UIWebView> &view : std::as_const(shown)) {
                if (view)
                    late.watch(view);
            }
            app.quit();
        });
        end->start(200);
    });
    const int code = app.exec();
    std::printf("made %d let go %d late frames %d latest %lld closest %lld\n", made, letGo, late.frames,
                static_cast<long long>(late.latestMs), static_cast<long long>(late.closestMs));
    std::fflush(stdout);
    return code;
}

// Milliseconds on the system's monotonic clock, the same in every process.
qint64 monotonicMs()
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

// Watches the items the views of a window are drawn in as the window
// closes and the application quits: the frames handed to them after the
// window hid and after the event loop ended, and how soon after its last
// frame (or the window hiding) each went.
class QuitFrames : public QObject
{
public:
    QuitFrames() { m_clock.start(); }

    void watch(const QWidget *holder)
    {
        for (QQuickItem *item : pageItems(holder)) {
            if (m_items.contains(item))
                continue;
            item->installEventFilter(this);
            m_items.insert(item, -1);
            connect(item, &QObject::destroyed, this, [this, item] {
                const qint64 last = std::max(m_items.take(item), hiddenMs);
                const qint64 quiet = m_clock.elapsed() - last;
                closestMs = closestMs < 0 ? quiet : std::min(closestMs, quiet);
            });
        }
    }
    void hidden() { hiddenMs = m_clock.elapsed(); }
    void loopEnded() { loopEndMs = m_clock.elapsed(); }

    qint64 hiddenMs = -1;
    qint64 loopEndMs = -1;
    int framesAfterHiding = 0;
    int framesAfterLoop = 0;
    qint64 latestAfterHiding = -1;
    qint64 latestAfterLoop = -1;
    qint64 closestMs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto found = m_items.find(watched);
        if (event->type() == QEvent::MetaCall && found != m_items.end()) {
            const qint64 now = m_clock.elapsed();
            *found = now;
            if (hiddenMs >= 0) {
                ++framesAfterHiding;
                latestAfterHiding = std::max(latestAfterHiding, now - hiddenMs);
            }
            if (loopEndMs >= 0) {
                ++framesAfterLoop;
                latestAfterLoop = std::max(latestAfterLoop, now - loopEndMs);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer m_clock;
    // The last frame of each item, -1 before its first.
    QHash<QObject *, qint64> m_items;
};

int quitChild(int argc, char **argv, int together, Pages pages)
{
    QApplication app(argc, argv);
    QuitFrames frames;
    // Before the engine's own, which lets the views go.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frames, [&frames] { frames.loopEnded(); });
    // As the app's window: deleted as it closes, its views with it.
    auto *window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(together * 380, 700);
    auto *row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    window->show();
    QRandomGenerator random(quint32(QCoreApplication::applicationPid()));
    QList<UIWebView *> views;
    int loaded = 0;
    qint64 closedAt = -1;
    for (int i = 0; i < together; ++i) {
        auto *view = new UIWebView(window);
        row->addWidget(view);
        views.append(view);
        QObject::connect(view, &UIWebView::didFinishLoad, &app, [&, window] {
            if (++loaded < together)
                return;
            // Drawn a while, then the window closes: the app quits as its
            // last window goes.
            QTimer::singleShot(100 + int(random.bounded(400)), &app, [&, window] {
                for (UIWebView *shown : std::as_const(views))
                    frames.watch(shown);
                frames.hidden();
                closedAt = monotonicMs();
                window->close();
            });
        });
        view->loadHTMLString(QString::fromLatin1(pages == Pages::Still ? kStillPage
                                                  : pages == Pages::Sparse ? kSparsePage : kAnimatedPage));
    }
    const int code = app.exec();
    const qint64 returnedAt = monotonicMs();
    std::printf("closed at %lld loop ended %lld returned %lld frames after hiding %d latest %lld after the loop %d "
                "latest %lld closest %lld\n",
                static_cast<long long>(closedAt), static_cast<long long>(frames.loopEndMs - frames.hiddenMs),
                static_cast<long long>(returnedAt - closedAt),
                frames.framesAfterHiding, static_cast<long long>(frames.latestAfterHiding), frames.framesAfterLoop,
                static_cast<long long>(frames.latestAfterLoop), static_cast<long long>(frames.closestMs));
    std::fflush(stdout);
    return code;
}

qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

qint64 largest(const QList<qint64> &values)
{
    return values.isEmpty() ? -1 : *std::max_element(values.cbegin(), values.cend());
}

// How a run, a program of its own, ended.
struct RunEnd
{
    QString said;               // what it printed
    qint64 endedAtMs = 0;       // on the monotonic clock
    bool bySignal = false;
    bool pureVirtual = false;   // the engine's "pure virtual method called" among its errors
    int exitCode = 0;
};

RunEnd runChild(const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), arguments);
    program.waitForFinished(-1);
    RunEnd end;
    end.endedAtMs = monotonicMs();
    end.said = QString::fromLocal8Bit(program.readAllStandardOutput());
    end.pureVirtual = QString::fromLocal8Bit(program.readAllStandardError())
                          .contains(QLatin1String("pure virtual method called"));
    end.bySignal = program.exitStatus() == QProcess::CrashExit;
    end.exitCode = program.exitCode();
    return end;
}

// The runs by how they ended; each that did not end cleanly is said.
struct RunTally
{
    int clean = 0;
    int crashed = 0;
    int pureVirtual = 0;
    int failed = 0;

    void count(int run, const RunEnd &end, QTextStream &out)
    {
        pureVirtual += end.pureVirtual ? 1 : 0;
        if (end.bySignal) {
            ++crashed;
            out << "run " << run << ": ended by a signal" << (end.pureVirtual ? " (pure virtual method called)" : "")
                << "\n";
        } else if (end.exitCode != 0) {
            ++failed;
            out << "run " << run << ": exit code " << end.exitCode << "\n";
        } else {
            ++clean;
        }
    }
};

// Runs of the quit, each a process of its own: how they ended, how long
// from the window closing to the process's end, and the frames after.
int runQuits(int runs, int together, Pages pages)
{
    QTextStream out(stdout);
    RunTally tally;
    QList<qint64> quitMs;
    QList<qint64> loopMs;
    QList<qint64> returnMs;
    QList<qint64> latestAfterHiding;
    QList<qint64> latestAfterLoop;
    int framedAfterHiding = 0;
    int framedAfterLoop = 0;
    qint64 closest = -1;
    for (int run = 1; run <= runs; ++run) {
        QStringList arguments{QStringLiteral("--quit"), QStringLiteral("--together"), QString::number(together)};
        if (pages == Pages::Still)
            arguments << QStringLiteral("--still");
        else if (pages == Pages::Sparse)
            arguments << QStringLiteral("--sparse");
        const RunEnd end = runChild(arguments);
        tally.count(run, end, out);
        // "closed at N loop ended N returned N frames after hiding N latest N after the loop N latest N closest N"
        const QStringList words = end.said.simplified().split(QLatin1Char(' '));
        if (words.size() == 22 && words.at(0) == QLatin1String("closed")) {
            const qint64 closedAt = words.at(2).toLongLong();
            if (closedAt >= 0) {
                quitMs.append(end.endedAtMs - closedAt);
                returnMs.append(words.at(7).toLongLong());
            }
            loopMs.append(words.at(5).toLongLong());
            if (words.at(11).toInt() > 0) {
                ++framedAfterHiding;
                latestAfterHiding.append(words.at(13).toLongLong());
            }
            if (words.at(17).toInt() > 0) {
                ++framedAfterLoop;
                latestAfterLoop.append(words.at(19).toLongLong());
            }
            const qint64 runClosest = words.at(21).toLongLong();
            if (runClosest >= 0)
                closest = closest < 0 ? runClosest : std::min(closest, runClosest);
        }
        out.flush();
    }
    out << runs << " quits with " << together << (pages == Pages::Still ? " still" : pages == Pages::Sparse ? " sparse" : " drawing") << " pages on screen: " << tally.crashed
        << " ended by a signal (" << tally.pureVirtual << " with \"pure virtual method called\"), " << tally.failed
        << " otherwise; from the window closing to the process's end median " << median(quitMs) << " ms, longest "
        << largest(quitMs) << " ms; the event loop ended " << median(loopMs) << " ms after (longest " << largest(loopMs)
        << "), its run returned " << median(returnMs) << " ms after (longest " << largest(returnMs) << "); " << framedAfterHiding << " quits with frames after the window hid (the latest " << largest(latestAfterHiding)
        << " ms after), " << framedAfterLoop << " after the event loop ended (the latest " << largest(latestAfterLoop)
        << " ms after); the soonest an item went after its last frame (or the window hiding): " << closest
        << " ms; load average " << loadAverage() << "\n";
    return tally.crashed + tally.failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int runs = 10;
    int views = 100;
    int together = 4;
    bool quit = false;
    Pages pages = Pages::Drawing;
    for (int i = 1; i < argc; ++i) {
        const bool valued = i + 1 < argc;
        if (qstrcmp(argv[i], "--quit") == 0)
            quit = true;
        else if (qstrcmp(argv[i], "--still") == 0)
            pages = Pages::Still;
        else if (qstrcmp(argv[i], "--sparse") == 0)
            pages = Pages::Sparse;
        else if (valued && qstrcmp(argv[i], "--runs") == 0)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else if (valued && qstrcmp(argv[i], "--views") == 0)
            views = std::max(1, QByteArray(argv[++i]).toInt());
        else if (valued && qstrcmp(argv[i], "--together") == 0)
            together = std::clamp(QByteArray(argv[++i]).toInt(), 1, 4);
    }
    if (qEnvironmentVariableIsSet(kChildVariable))
        return quit ? quitChild(argc, argv, together, pages) : child(argc, argv, views, together);

    QCoreApplication app(argc, argv);
    if (quit)
        return runQuits(runs, together, pages);
    QTextStream out(stdout);
    RunTally tally;
    int made = 0;
    int letGo = 0;
    int lateFrames = 0;
    qint64 latest = -1;
    qint64 closest = -1;
    QElapsedTimer clock;
    clock.start();
    for (int run = 1; run <= runs; ++run) {
        const RunEnd end = runChild({QStringLiteral("--views"), QString::number(views), QStringLiteral("--together"),
                                     QString::number(together)});
        tally.count(run, end, out);
        const QStringList words = end.said.simplified().split(QLatin1Char(' '));
        // "made N let go N late frames N latest N closest N"
        if (words.size() == 12 && words.at(0) == QLatin1String("made")) {
            made += words.at(1).toInt();
            letGo += words.at(4).toInt();
            lateFrames += words.at(7).toInt();
            latest = std::max(latest, words.at(9).toLongLong());
            const qint64 runClosest = words.at(11).toLongLong();
            if (runClosest >= 0)
                closest = closest < 0 ? runClosest : std::min(closest, runClosest);
        }
        out.flush();
    }
    out << runs << " runs of " << views << " views, " << together << " on screen at a time: " << tally.clean
        << " ended cleanly, " << tally.crashed << " by a signal (" << tally.pureVirtual
        << " with \"pure virtual method called\"), " << tally.failed << " otherwise; " << made << " views made, " << letGo
        << " let go before the end, " << lateFrames
        << " frames handed to them after, the latest " << latest
        << " ms after; the soonest an item a page was drawn in went after its last frame (or its view being let go): "
        << closest << " ms; "
        << clock.elapsed() / 1000 << " s; load average " << loadAverage() << "\n";
    return tally.crashed + tally.failed == 0 ? 0 : 1;
}
