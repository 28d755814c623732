// The splash while nothing happens: the app launched as it launches itself,
// its server silent, so the splash waits with its animation looping. After
// a warm-up (the animation's first loop), the process's CPU time over ten
// seconds, as a share of one core, with the event loop running as the
// app's does (no polling of the benchmark's own). A bare window waiting
// uses none. Goal: under 0.3 %.
//
//   xvfb-run -a -s '-screen 0 1280x1024x24' build/benchmarks/bench_shell_splash_idle [seconds]
// (offscreen when no QT_QPA_PLATFORM or display is given.)

#include "core/LocationManager.h"
#include "core/Zuvel_Keys.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "platform/links/LaunchRequest.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "shell/ApplicationMain.h"
#include "support/DeniedLocation.h"
#include "support/ThreadedAnswerServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <QTextStream>

#include <ctime>

namespace {

double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UIApplication::prepareWindowSystem();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 10;

    QTemporaryDir documents;
    QTemporaryDir push;
    DocumentsFolder::setOverridePath(documents.path());
    RemoteNotificationCenter::current().setTokenFilePath(push.filePath(QStringLiteral("token")));
    DeviceLocale::setCountryCodeOverride(std::optional<QString>(QStringLiteral("OM")));
    LocationManager::setProviderFactory([] { return new DeniedLocation; });
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    ThreadedAnswerServer server;
    server.setSilent(true);
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());

    ApplicationMain::launch(nullptr, LaunchRequest{});
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(3000);

    const double cpuBefore = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double cpu = processCpuMs() - cpuBefore;
    const double share = cpu / double(wall.elapsed()) * 100.0;
    out << "splash idle (" << QGuiApplication::platformName() << "), " << seconds << " s: " << QString::number(cpu, 'f', 1)
        << " ms of CPU, " << QString::number(share, 'f', 2) << " % of a core (goal < 0.3 %)\n";
    return 0;
}
