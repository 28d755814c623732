// The splash while nothing happens: the app launched as it launches itself,
// its server silent, so the splash waits with its animation looping. After
// a warm-up (the animation's first loop), the process's CPU time over ten
// seconds, as a share of one core, with the event loop running as the
// app's does (no polling of the benchmark's own). Goal: under 0.3 %.
// With --alert the server's address refuses connections instead: the splash
// waits behind its "The server could not be reached." alert, the animation
// looping under the alert's card.
//
// Beside it, over the same seconds and each in a process of its own (this
// program again), three yardsticks: a bare window waiting, which uses none;
// the same woken at the animation's frame rate, doing nothing, which is the
// least any animation at that rate costs on this machine; and the same
// repainting a patch the size of a frame's change at that rate, which is
// what drawing a frame costs a Qt window. The load average is printed with
// them: on a busy machine every wake-up costs more.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/benchmarks/bench_shell_splash_idle [seconds] [--alert]
// (offscreen when no QT_QPA_PLATFORM or display is given.)

#include "core/LocationManager.h"
#include "core/Zuvel_Keys.h"
#include "platform/animation/LottieAnimationView.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "platform/links/LaunchRequest.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "shell/ApplicationMain.h"
#include "shell/SplashViewController.h"
#include "support/DeniedLocation.h"
#include "support/ThreadedAnswerServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

constexpr int warmUpMs = 3000;
// About the part of the launch animation one frame changes.
const QSize patchSize(80, 48);

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core the process takes over the next seconds.
double measureShare(int seconds)
{
    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    return (processCpuMs() - cpuBefore) / double(wall.elapsed()) * 100.0;
}

// An address on this machine where nothing listens.
QString refusingAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

QString loadAverage()
{
    double load[1] = {};
    return getloadavg(load, 1) < 1 ? QStringLiteral("?") : QString::number(load[0], 'f', 1);
}

// An opaque patch that shows one of two pictures, drawn as the animation
// view draws a frame.
class Patch : public QWidget
{
public:
    explicit Patch(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        for (int i = 0; i < 2; ++i) {
            m_pictures[i] = QImage(patchSize, QImage::Format_RGB32);
            m_pictures[i].fill(i == 0 ? QColor(250, 140, 33) : QColor(15, 92, 181));
        }
    }
    void flip()
    {
        m_shown = 1 - m_shown;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_pictures[m_shown]);
    }

private:
    QImage m_pictures[2];
    int m_shown = 0;
};

// A yardstick in this process: prints its share of a core and returns.
int runYardstick(const QString &kind, int seconds, double frameRate)
{
    QWidget window;
    window.resize(375, 667);
    // Beside the app's window, not over it.
    window.move(400, 0);
    window.setAutoFillBackground(true);
    auto *patch = new Patch(&window);
    patch->setGeometry(QRect(QPoint(147, 309), patchSize));
    patch->setVisible(kind == u"repainting");
    window.show();
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(std::max(1, int(std::lround(1000.0 / frameRate))));
    if (kind == u"repainting")
        QObject::connect(&clock, &QTimer::timeout, patch, &Patch::flip);
    if (kind != u"bare")
        clock.start();
    runFor(warmUpMs);
    QTextStream(stdout) << QString::number(measureShare(seconds), 'f', 2) << '\n';
    return 0;
}

std::unique_ptr<QProcess> startYardstick(const QString &kind, int seconds, double frameRate)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments({QStringLiteral("--yardstick"), kind, QString::number(seconds),
                           QString::number(frameRate)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    return process;
}

QString yardstickShare(QProcess &process, int seconds)
{
    // It may have finished while the splash was measured.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished((warmUpMs / 1000 + seconds + 30) * 1000))
        return QStringLiteral("?");
    const QString share = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return share.isEmpty() ? QStringLiteral("?") : share;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UIApplication::prepareWindowSystem();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == u"--yardstick")
        return runYardstick(args.at(2), args.at(3).toInt(), args.at(4).toDouble());

    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const bool alert = args.contains(QStringLiteral("--alert"));
    const QStringList numbers = args.mid(1).filter(QRegularExpression(QStringLiteral("^\\d+$")));
    const int seconds = numbers.isEmpty() ? 10 : numbers.first().toInt();
    const double frameRate = LottieAnimationView(SplashViewController::animationName()).frameRate();

    QTemporaryDir documents;
    QTemporaryDir push;
    DocumentsFolder::setOverridePath(documents.path());
    RemoteNotificationCenter::current().setTokenFilePath(push.filePath(QStringLiteral("token")));
    DeviceLocale::setCountryCodeOverride(std::optional<QString>(QStringLiteral("OM")));
    LocationManager::setProviderFactory([] { return new DeniedLocation; });
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    ThreadedAnswerServer server;
    server.setSilent(true);
    Zuvel_Keys::setApiBaseUrlForTesting(alert ? refusingAddress() : server.baseUrl());

    const QString loadBefore = loadAverage();
    // Started with the launch, so that their warm-ups and measurements run
    // beside the splash's.
    const auto bare = startYardstick(QStringLiteral("bare"), seconds, frameRate);
    const auto woken = startYardstick(QStringLiteral("woken"), seconds, frameRate);
    const auto repainting = startYardstick(QStringLiteral("repainting"), seconds, frameRate);
    ApplicationMain::launch(nullptr, LaunchRequest{});
    runFor(warmUpMs);

    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double cpu = processCpuMs() - cpuBefore;
    const double share = cpu / double(wall.elapsed()) * 100.0;
    const QString rate = QString::number(frameRate, 'g', 3);
    out << "splash idle (" << QGuiApplication::platformName() << (alert ? ", behind its alert" : "") << "), " << seconds << " s: " << QString::number(cpu, 'f', 1)
        << " ms of CPU, " << QString::number(share, 'f', 2) << " % of a core (goal < 0.3 %)\n"
        << "beside it, each a process of its own: a bare window " << yardstickShare(*bare, seconds)
        << " %; woken " << rate << " times a second " << yardstickShare(*woken, seconds) << " %; repainting "
        << patchSize.width() << " x " << patchSize.height() << " px " << rate << " times a second "
        << yardstickShare(*repainting, seconds) << " %\n"
        << "load average " << loadBefore << " at the start, " << loadAverage() << " at the end\n";
    return 0;
}
