// The tracking screen opened and closed as a user does it, many times over:
// the screen is pushed over a root screen, its history request goes to a
// server on a thread of its own, the timeline is laid out and painted, then
// Back pops to the root and the screen goes. After a warm-up (caches,
// pools, the first fonts) the process's memory is read every 50 cycles: the
// heap in use (glibc's count of allocated bytes, which is what a leak
// grows) and the resident size (which the allocator may keep after a free).
// Goal: the heap flat over 500 cycles, at most 1 MiB of growth.
//
//   build/benchmarks/bench_tracking_cycle [cycles]
// (offscreen unless QT_QPA_PLATFORM says otherwise.)

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeychainBackend.h"
#include "platform/foundation/Reachability.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "support/ProcessMemory.h"
#include "support/ThreadedAnswerServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <malloc.h>

#include <memory>

namespace {

class BenchDelegate : public UIApplicationDelegate
{
public:
    UIWindow *window() const override { return m_window.get(); }
    std::unique_ptr<UIWindow> m_window = std::make_unique<UIWindow>();
};

QJsonObject entry(const QString &code, const QString &name, const QStringList &comments, const QString &at)
{
    return {{QStringLiteral("status_code"), code},
            {QStringLiteral("status_name"), name},
            {QStringLiteral("created_at"), at},
            {QStringLiteral("comments"), QJsonArray::fromStringList(comments)}};
}

// An order on its way: five entries of history and a live status.
QByteArray trackingAnswer()
{
    const QJsonArray history{
        entry(QStringLiteral("DSP"), QStringLiteral("Dispatched"), {QStringLiteral("Out with the driver")},
              QStringLiteral("2024-03-05T09:12:00+0400")),
        entry(QStringLiteral("REC"), QStringLiteral("Received"), {QStringLiteral("At the Seeb warehouse")},
              QStringLiteral("2024-03-04T18:40:00+0400")),
        entry(QStringLiteral("TRN"), QStringLiteral("In transit"), {QStringLiteral("Left Dubai"), QStringLiteral("By road")},
              QStringLiteral("2024-03-03T07:05:00+0400")),
        entry(QStringLiteral("PKD"), QStringLiteral("Picked"), {QStringLiteral("At the sender")},
              QStringLiteral("2024-03-02T15:30:00+0400")),
        entry(QStringLiteral("NEW"), QStringLiteral("Created"), {}, QStringLiteral("2024-03-02T10:00:00+0400")),
    };
    const QJsonObject data{
        {QStringLiteral("live_status"),
         QJsonObject{{QStringLiteral("latest"), entry(QStringLiteral("DSP"), QStringLiteral("Dispatched"), {},
                                                      QStringLiteral("2024-03-05T09:12:00+0400"))}}},
        {QStringLiteral("trans_status"), QJsonObject{{QStringLiteral("history"), history}}},
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

// Runs the event loop until done() holds or ten seconds pass.
template<typename Done>
bool spinUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Outside a running event loop, objects let go with deleteLater()
        // go only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int cycles = argc > 1 ? std::max(50, QByteArray(argv[1]).toInt()) : 500;
    constexpr int warmUp = 20;
    constexpr int every = 50;

    ThreadedAnswerServer server;
    server.setBody(trackingAnswer());
    QTemporaryDir documents;
    DocumentsFolder::setOverridePath(documents.path());
    Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
    DateFormatter::setDefaultTimeZone(QTimeZone(QByteArrayLiteral("Asia/Muscat")));

    BenchDelegate delegate;
    UIApplication::shared()->setDelegate(&delegate);
    delegate.m_window->resize(375, 667);
    delegate.m_window->makeKeyAndVisible();
    auto *root = new UIViewController;
    auto *navigation = new AppNavigationController(root);
    delegate.m_window->setRootViewController(navigation);
    QCoreApplication::processEvents();

    // One open and close; false when the screen did not fill or did not go.
    const auto cycle = [&](int n) -> bool {
        const auto next = TrackingOrderTimeline::newScreen();
        next.dataDestination->setOrderTrackingNumber(QStringLiteral("ZV1%1").arg(n % 7, 7, 10, QLatin1Char('0')));
        QPointer<TrackingOrderTimelineViewController> screen =
            qobject_cast<TrackingOrderTimelineViewController *>(next.viewController);
        navigation->pushViewController(next.viewController, true);
        if (!spinUntil([&] { return screen && screen->timeLineTableView()->numberOfRowsInSection(0) > 0; }))
            return false;
        delegate.m_window->repaint();
        // Back, as the user taps it.
        UIBarButtonItem *back = screen->navigationItem()->leftBarButtonItem();
        if (back && back->hasAction())
            back->trigger();
        else
            screen->backButtonPressed();
        return spinUntil([&] { return screen.isNull(); });
    };

    for (int n = 0; n < warmUp; ++n) {
        if (!cycle(n)) {
            out << "the tracking screen did not open and close (warm-up cycle " << n << ")\n";
            return 1;
        }
    }
    malloc_trim(0);
    const ProcessMemory start = ProcessMemory::now();
    out << "tracking screen open/close, " << cycles << " cycles after " << warmUp << " to warm up ("
        << QGuiApplication::platformName() << "):\n";
    out << "  cycles   heap in use   growth     resident   growth\n";
    const auto row = [&](int done) {
        malloc_trim(0);
        const ProcessMemory now = ProcessMemory::now();
        out << "  " << QString::number(done).rightJustified(6) << "   "
            << QString::number(now.heapKiB() / 1024.0, 'f', 2).rightJustified(8) << " MiB "
            << QString::number((now.heapKiB() - start.heapKiB()), 'f', 0).rightJustified(6) << " KiB "
            << QString::number(now.residentKiB() / 1024.0, 'f', 1).rightJustified(7) << " MiB "
            << QString::number((now.residentKiB() - start.residentKiB()), 'f', 0).rightJustified(6) << " KiB\n";
        out.flush();
        return now;
    };
    row(0);
    QElapsedTimer clock;
    clock.start();
    ProcessMemory last;
    for (int n = 1; n <= cycles; ++n) {
        if (!cycle(warmUp + n)) {
            out << "the tracking screen did not open and close (cycle " << n << ")\n";
            return 1;
        }
        if (n % every == 0 || n == cycles)
            last = row(n);
    }
    const double growth = (last.heapKiB() - start.heapKiB()) / 1024.0;
    out << "heap growth over " << cycles << " cycles: " << QString::number(growth, 'f', 2) << " MiB ("
        << QString::number((last.heapKiB() - start.heapKiB()) * 1024.0 / cycles, 'f', 0) << " bytes a cycle; goal <= 1 MiB); "
        << QString::number(double(clock.elapsed()) / cycles, 'f', 1) << " ms a cycle\n";

    ActivityIndicator::shared().reset();
    UIApplication::shared()->setDelegate(nullptr);
    return 0;
}
