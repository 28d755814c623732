// The inbox's in-progress list on the road the app takes, at 100, 1,000 and
// 10,000 realistic orders (a day of its own per order, Arabic and Latin
// texts, JSON escapes): the request goes out through the network service to
// a server on a thread of its own; from the moment the answer is in to the
// laid-out table, the interface thread reads the answer's text once (the
// mapper's own reader), checks the envelope, schedules the store write,
// maps it into Orders, splits and sorts it and reloads the table. Its CPU
// time is measured there, with the bare parse of the same text by
// QJsonDocument beside it. Then scrolling the 1,000-card list frame by
// frame, each frame laid out and painted.
//
// Goals: answer to laid-out table at most 16 ms at 1,000 orders and 120 ms
// at 10,000, the cost per order at 10,000 within 1.1 times that at 1,000;
// scrolling 1,000 cards, 99th-percentile frame at most 8 ms.
//
//   build/benchmarks/bench_inbox_orders [--sizes 1000,10000] [--no-scroll] [--snapshot file.png]
// (offscreen unless QT_QPA_PLATFORM says otherwise; under xvfb-run the frames
// include the flush to the X server.)

#include "core/DocumentDirectoryController.h"
#include "core/MyOrdersListInProgress.h"
#include "core/MyOrdersViewType.h"
#include "core/Repository.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeychainBackend.h"
#include "platform/foundation/Reachability.h"
#include "platform/http/NetworkAccess.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/MVInboxListInteractor.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "support/RealisticOrders.h"
#include "support/Statistics.h"
#include "support/ThreadedAnswerServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <memory>

using Statistics::median;
using Statistics::percentile;

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

class BenchDelegate : public UIApplicationDelegate
{
public:
    UIWindow *window() const override { return m_window.get(); }
    std::unique_ptr<UIWindow> m_window = std::make_unique<UIWindow>();
};

struct Figures
{
    double cpu = 0;   // interface thread, answer in to laid-out table
    double wall = 0;
};



QString ms(double value)
{
    return QString::number(value, 'f', 2) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    ThreadedAnswerServer server;

    QTemporaryDir documents;
    DocumentsFolder::setOverridePath(documents.path());
    Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
    server.setBody(RealisticOrders::answerText(0));

    // The answer is in when the network access manager says so: it hears of
    // the finished reply before the HTTP client, which then parses and hands
    // it on, all in the same turn of the event loop.
    bool answered = false;
    double answerCpu = 0;
    qint64 answerWall = 0;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(NetworkAccess::shared(), &QNetworkAccessManager::finished, [&] {
        answered = true;
        answerCpu = threadCpuMs();
        answerWall = clock.nsecsElapsed();
    });

    BenchDelegate delegate;
    UIApplication::shared()->setDelegate(&delegate);
    delegate.m_window->makeKeyAndVisible();
    auto *inbox = ViewController::inboxListViewController();
    delegate.m_window->setRootViewController(new AppNavigationController(inbox));
    // The list the screen asks for as it opens is in before any load is
    // timed; else every load would end on the answer before its own.
    QElapsedTimer opening;
    opening.start();
    while (!answered && opening.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    auto interactor = std::dynamic_pointer_cast<MVInboxListInteractor>(inbox->output());
    UITableView *table = inbox->ordersInProgressTableView();
    const auto loadOnce = [&]() -> Figures {
        answered = false;
        interactor->getMyOrdersList(MyOrdersViewType::InProgress);
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return Figures{threadCpuMs() - answerCpu, double(clock.nsecsElapsed() - answerWall) / 1e6};
    };

    const QStringList args = QCoreApplication::arguments();
    QList<int> sizes = {100, 1000, 10000};
    if (const qsizetype at = args.indexOf(QStringLiteral("--sizes")); at >= 0 && at + 1 < args.size()) {
        sizes.clear();
        for (const QString &size : args.at(at + 1).split(u','))
            sizes << size.toInt();
    }

    out << "answer to laid-out table, interface thread (median; CPU time; the answer read once from its text):\n";
    QMap<int, double> perOrder;
    for (const int count : std::as_const(sizes)) {
        const QByteArray text = RealisticOrders::answerText(count);
        server.setBody(text);
        const int runs = count >= 10000 ? 9 : 21;
        QList<double> cpu, wall, parse, mapping, writing;
        for (int run = 0; run < runs; ++run) {
            const Figures figures = loadOnce();
            cpu << figures.cpu;
            wall << figures.wall;

            // Beside it: the bare parse of the same text, and the answer's
            // reading and mapping alone.
            double start = threadCpuMs();
            {
                const QJsonDocument parsed = QJsonDocument::fromJson(text);
                parse << threadCpuMs() - start;
            }
            start = threadCpuMs();
            {
                const auto response = JsonData::fromText(text)->object("data")->map<MyOrdersListInProgress::Response>();
                mapping << threadCpuMs() - start;
            }
            QElapsedTimer write;
            write.start();
            KeyedArchiveStore::flush();
            writing << write.nsecsElapsed() / 1e6;
        }
        const int rows = table->numberOfRowsInSection(0) + table->numberOfRowsInSection(1);
        perOrder[count] = median(cpu) / count;
        out << "  " << count << " orders (" << rows << " rows, " << QString::number(double(text.size()) / 1024, 'f', 0)
            << " KiB): " << ms(median(cpu)) << " CPU, " << ms(median(wall)) << " wall, "
            << QString::number(perOrder[count] * 1000, 'f', 2) << " us an order";
        if (count == 1000)
            out << " (goal <= 16 ms)";
        else if (count == 10000)
            out << " (goal <= 120 ms)";
        out << "\n";
        out << "      of which reading and mapping the answer into Orders " << ms(median(mapping))
            << "; beside it, QJsonDocument::fromJson of the same text alone " << ms(median(parse))
            << "; the store's writer thread then takes " << ms(median(writing)) << "\n";
    }
    if (perOrder.contains(1000) && perOrder.contains(10000)) {
        out << "  cost per order at 10,000 / at 1,000: " << QString::number(perOrder[10000] / perOrder[1000], 'f', 2)
            << " (goal <= 1.10)\n";
    }
    // A kept list read as the completed list opens on it, the answer still
    // to come: in the session that kept it (its answer's text) and after a
    // start (the file read ahead by the store's thread, as the app starts).
    out << "kept completed list shown as it opens, interface thread (median; CPU time; before its answer):\n";
    inbox->didSelectSegment(2);
    const auto keptOnce = [&]() -> double {
        answered = false;
        const double start = threadCpuMs();
        interactor->getMyOrdersList(MyOrdersViewType::Completed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double cpu = threadCpuMs() - start;
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        return cpu;
    };
    for (const int count : std::as_const(sizes)) {
        const QByteArray text = RealisticOrders::answerText(count);
        server.setBody(text);
        const int runs = count >= 10000 ? 9 : 21;
        QList<double> session, restart;
        for (int run = 0; run < runs; ++run) {
            // Kept as the answer left it.
            Repository::user().saveObject(JsonData::fromText(text)->object("data")->toStorable(),
                                          Repository::UserSpecific::completedOrders);
            session << keptOnce();
            // The same file in a new folder is a new store: read as at a start.
            KeyedArchiveStore::flush();
            const QString file = DocumentsFolder::path() + QStringLiteral("/StorageFile-userID");
            auto folder = std::make_unique<QTemporaryDir>();
            QFile::copy(file, folder->filePath(QStringLiteral("StorageFile-userID")));
            DocumentsFolder::setOverridePath(folder->path());
            DocumentDirectoryController::preload();
            KeyedArchiveStore::flush();
            restart << keptOnce();
            KeyedArchiveStore::flush();
            DocumentsFolder::setOverridePath(documents.path());
        }
        const int rows = inbox->ordersCompletedTableView()->numberOfRowsInSection(0);
        out << "  " << count << " orders (" << rows << " rows): in its session " << ms(median(session))
            << ", after a start " << ms(median(restart));
        if (count == 1000)
            out << " (goal <= 16 ms)";
        out << "\n";
    }
    inbox->didSelectSegment(1);

    if (args.contains(QStringLiteral("--no-scroll"))) {
        out.flush();
        ActivityIndicator::shared().reset();
        UIApplication::shared()->setDelegate(nullptr);
        return 0;
    }

    // The user file holds both lists: keeping one list (or a flag) encodes
    // only what changed; the other list's bytes are reused.
    {
        const QJsonObject big = QJsonDocument::fromJson(RealisticOrders::dataText(10000)).object();
        Repository::user().saveObject(QVariant(big), Repository::UserSpecific::completedOrders);
        Repository::user().saveObject(QVariant(big), Repository::UserSpecific::inProgressOrders);
        KeyedArchiveStore::flush();
        QList<double> flagOnly, whole;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            Repository::user().saveObject(run % 2 == 0, Repository::UserSpecific::refreshInprogressOrder);
            KeyedArchiveStore::flush();
            flagOnly << timer.nsecsElapsed() / 1e6;
            timer.restart();
            const QByteArray encoded = KeyedArchive::archivedData(QVariantMap{
                {u"completedOrders"_qs, big.toVariantMap()}, {u"inProgressOrders"_qs, big.toVariantMap()}});
            whole << timer.nsecsElapsed() / 1e6;
            Q_UNUSED(encoded)
        }
        out << "user file with two 10,000-order lists, on the writer's thread: a flag changed "
            << ms(median(flagOnly)) << " (write included); encoding both lists anew would take " << ms(median(whole))
            << "\n";
    }

    // Scrolling the 1,000 cards, about a finger's move per frame.
    server.setBody(RealisticOrders::answerText(1000));
    loadOnce();
    delegate.m_window->repaint();
    QList<double> frames;
    const int step = 24;
    for (int offset = 0; offset <= table->contentHeight(); offset += step) {
        QElapsedTimer timer;
        timer.start();
        table->setContentOffset(offset);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        delegate.m_window->repaint();
        frames << timer.nsecsElapsed() / 1e6;
    }
    out << "scrolling 1,000 cards, " << frames.size() << " frames of " << step << " px ("
        << QGuiApplication::platformName() << "): median " << ms(median(frames)) << ", 99th percentile "
        << ms(percentile(frames, 0.99)) << " (goal <= 8 ms), worst " << ms(percentile(frames, 1.0)) << "\n";
    out << "cards ever made: " << table->createdCellCount() << "\n";
    out.flush();

    // --snapshot <file.png>: the window after scrolling back to the top.
    const qsizetype at = args.indexOf(QStringLiteral("--snapshot"));
    if (at >= 0 && at + 1 < args.size()) {
        table->setContentOffset(0);
        QCoreApplication::processEvents();
        delegate.m_window->grab().save(args.at(at + 1));
    }

    ActivityIndicator::shared().reset();
    UIApplication::shared()->setDelegate(nullptr);
    return 0;
}
