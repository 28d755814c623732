// Prints how long the splash takes from launch to the next screen against a
// loopback server (a first start, and a start with a stored device id and
// country list while the country answer is slow; then a first start whose
// device registration and update check, the requests nobody asked for, both
// answer a second late, and both never answer), and what one frame of the
// launch animation costs to render.
//
//   QT_QPA_PLATFORM=offscreen build/benchmarks/bench_shell_startup

#include "core/DeviceRepository.h"
#include "core/LocationManager.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "platform/animation/LottieAnimationView.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/SignIn/SignInViewController.h"
#include "shell/AppDelegate.h"
#include "support/DeniedLocation.h"
#include "support/LoopbackHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>

namespace {

// Wraps data as {"status":"success","data":…} in compact JSON, the form every scripted answer
// below takes.
QByteArray envelope(const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{u"status"_qs, u"success"_qs}, {u"data"_qs, data}}).toJson(QJsonDocument::Compact);
}

// One serviceable country, OM, the same code as the locale override in main; /countries/ serves
// it, and stored runs also save it as the device's serviced-country list.
const QJsonObject countries{{u"count"_qs, 1},
                            {u"results"_qs, QJsonArray{QJsonObject{{u"code"_qs, u"OM"_qs}, {u"is_serviceable"_qs, true}}}}};

// How the device registration and the update check answer: at once, this
// many milliseconds late, or never (silentAnswers).
constexpr int silentAnswers = -1;

// Milliseconds from launch until sign-in is on the splash's stack.
double startUp(LoopbackHttpServer &server, bool stored, int countriesDelayMs, int dispensableDelayMs = 0)
{
    // Tokens, device id and stored country list are cleared so every run starts from the same
    // state; a stored run then puts back the id DEV-1 and the country list.
    TokenManager::clearData();
    Repository::device().removeObjectForKey(Repository::DeviceSpecific::deviceId);
    Repository::device().removeObjectForKey(Repository::DeviceSpecific::servicedCountry);
    if (stored) {
        MVDataHandler::shared().setDeviceId(u"DEV-1"_qs);
        Repository::device().saveObject(countries.toVariantMap(), Repository::DeviceSpecific::servicedCountry);
    }
    server.reset();
    // Only the device registration and the update check pass through this: silentAnswers (-1)
    // never answers, 0 answers at once, 1000 answers a second late; /countries/ takes its own
    // countriesDelayMs.
    const auto dispensable = [dispensableDelayMs](const ScriptedAnswer &answer) {
        return dispensableDelayMs == silentAnswers ? ScriptedAnswer::silence() : answer.after(dispensableDelayMs);
    };
    server.on("POST", "/device/", dispensable(ScriptedAnswer::json(200, envelope({{u"device_id"_qs, u"DEV-1"_qs}}))));
    server.on("GET", "/appupdate/",
              dispensable(ScriptedAnswer::json(200, envelope({{u"update"_qs, QJsonObject{{u"update_flag"_qs, 1}}}}))));
    server.on("GET", "/countries/", ScriptedAnswer::json(200, envelope(countries)).after(countriesDelayMs));

    // The delegate lives on this stack frame, so it is detached from UIApplication further down
    // before it goes out of scope.
    AppDelegate delegate;
    auto *window = new UIWindow;
    delegate.setWindow(window);
    UIApplication::shared()->setDelegate(&delegate);

    // The timer starts just before didFinishLaunchingWithOptions, so the figure covers that call
    // and the wait until sign-in is on top.
    QElapsedTimer timer;
    timer.start();
    delegate.didFinishLaunchingWithOptions(UIApplication::shared(), {});
    // Sign-in counts as shown only when the root is a UINavigationController whose top is a
    // SignInViewController; qWaitFor keeps processing events while polling this, for up to 30 s.
    auto signInShown = [window] {
        auto *navigation = dynamic_cast<UINavigationController *>(window->rootViewController());
        return navigation && dynamic_cast<SignInViewController *>(navigation->topViewController());
    };
    const bool shown = QTest::qWaitFor(signInShown, 30000);
    // Read before the draining waits below, so those do not count; it waits for three requests on
    // a first start and two with a stored id.
    const double elapsed = timer.nsecsElapsed() / 1e6;
    // Let the late answers land before the next run.
    (void)server.waitForRequests(stored ? 2 : 3, 5000);
    // Waits past the longest scripted delay plus 50 ms, e.g. 500 + 0 + 50 = 550 ms for the country
    // runs and 0 + 1000 + 50 = 1050 ms for the late runs; max with 0 keeps silence (-1) from
    // shortening it.
    QTest::qWait(countriesDelayMs + std::max(dispensableDelayMs, 0) + 50);

    // Detaching the delegate and key window, deleting every top-level widget and flushing deferred
    // deletes leaves no window or controller from this run for the next.
    UIApplication::shared()->setDelegate(nullptr);
    UIApplication::shared()->setKeyWindow(nullptr);
    for (QWidget *widget : QApplication::topLevelWidgets())
        delete widget;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // -1 marks a run where sign-in never appeared within 30 s.
    return shown ? elapsed : -1.0;
}

// Sorts a copy and takes the upper middle: index 7 of 15 runs, index 2 of four values; 0 when
// empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Test mode sends Qt's standard writable locations to test folders, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QTextStream out(stdout);

    QTemporaryDir documents;
    QTemporaryDir push;
    LoopbackHttpServer server;
    // Exits with 1 when a temporary folder or the server cannot be set up.
    if (!documents.isValid() || !push.isValid() || !server.listen())
        return 1;
    // Documents, push token, reachability, country, location and the API address are all fixed
    // here, so every run sees Wi-Fi, OM, denied location and the loopback server.
    DocumentsFolder::setOverridePath(documents.path());
    RemoteNotificationCenter::current().setTokenFilePath(push.filePath(u"token"_qs));
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    DeviceLocale::setCountryCodeOverride(std::optional<QString>(u"OM"_qs));
    LocationManager::setProviderFactory([] { return new DeniedLocation; });
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());

    constexpr int runs = 15;
    constexpr int slowCountriesMs = 500;
    QList<double> fresh;
    QList<double> stored;
    // Fresh and stored starts alternate, both with the country answer 500 ms late.
    for (int i = 0; i < runs; ++i) {
        fresh.append(startUp(server, false, slowCountriesMs));
        stored.append(startUp(server, true, slowCountriesMs));
    }
    out << "start-up to sign-in, country answer " << slowCountriesMs << " ms late, median of " << runs << " runs:\n";
    out << "  first start (device/, appupdate/, then countries/): " << median(fresh) << " ms\n";
    out << "  stored device id and country list (opens before countries/ answers): " << median(stored) << " ms\n";

    constexpr int lateMs = 1000;
    constexpr int slowRuns = 5;
    QList<double> late;
    QList<double> silent;
    // Here the country answer comes at once, so only the late or silent device and update answers
    // can delay sign-in.
    for (int i = 0; i < slowRuns; ++i) {
        late.append(startUp(server, false, 0, lateMs));
        silent.append(startUp(server, false, 0, silentAnswers));
    }
    out << "first start to sign-in while device/ and appupdate/ (nobody asked for them), median of " << slowRuns
        << " runs:\n";
    out << "  both answering " << lateMs << " ms late: " << median(late) << " ms\n";
    out << "  neither answering: " << median(silent) << " ms\n";

    // Each size renders every frame five times; a frame's cost is the total over cycles × frames,
    // e.g. 600 ms for 300 renders gives 2 ms, set against 1000 / frameRate, 33.3 ms at 30 fps.
    LottieAnimationView view(u"zuvel_runner"_qs);
    const int frames = view.totalFrames();
    for (const int side : {160, 320, 640}) {
        QElapsedTimer timer;
        timer.start();
        constexpr int cycles = 5;
        for (int c = 0; c < cycles; ++c) {
            for (int f = 0; f < frames; ++f)
                (void)view.renderFrame(f, QSize(side, side));
        }
        const double perFrame = timer.nsecsElapsed() / 1e6 / (cycles * frames);
        out << "launch animation, " << side << "x" << side << " px: " << perFrame << " ms per frame (budget at "
            << view.frameRate() << " fps: " << 1000.0 / view.frameRate() << " ms)\n";
    }
    return 0;
}
