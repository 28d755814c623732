// From a 1,000-order in-progress answer to a laid-out inbox table, offscreen:
// the interactor's answer handler (store, mapping, split), the screen's sort
// and the table reload. Also counts the card widgets: only the rows in view
// have live cards, and scrolling the whole list reuses them.

#include "core/AppError.h"
#include "core/MyOrdersListInProgress.h"
#include "core/Repository.h"
#include "core/UserRepository.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeychainBackend.h"
#include "platform/foundation/Reachability.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/MVInboxListInteractor.h"
#include "scenes/Inbox/MVInboxListViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

class BenchDelegate : public UIApplicationDelegate
{
public:
    UIWindow *window() const override { return m_window.get(); }
    std::unique_ptr<UIWindow> m_window = std::make_unique<UIWindow>();
};

QJsonObject answer(int count)
{
    QJsonArray orders;
    for (int i = 0; i < count; ++i) {
        const bool scheduled = i % 3 != 0;
        const QString day = QStringLiteral("2030-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + (i * 7) % 28, 2, 10, QLatin1Char('0'));
        orders.append(QJsonObject{
            {"tracking_number", QStringLiteral("ZV%1").arg(100000 + i)},
            {"so_number", QStringLiteral("SO%1").arg(i)},
            {"live_status", ""},
            {"delivery_driver_name", "Driver"},
            {"status_name", "Dispatched"},
            {"client_id", "7"},
            {"client_name", QStringLiteral("Client %1").arg(i % 40)},
            {"business_type", "B2C"},
            {"order_type", "delivery"},
            {"delivery_scheduledate", scheduled ? day : QString()},
            {"delivery_lat", "23.58"},
            {"delivery_lng", "58.38"},
            {"delivery_address_line", QStringLiteral("Building %1, Way %2, Muscat").arg(i).arg(i % 90)},
            {"status_code", i % 5 ? "DSP" : "RTD"},
            {"delivery_isscheduled", scheduled},
            {"delivery_timeslot", "09:00:00-13:00:00"},
            {"live_status_code", i % 17 ? "" : "HLD"},
            {"is_schedulable", i % 2 == 0},
        });
    }
    return QJsonObject{{"orders", orders}};
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);

    QTemporaryDir documents;
    DocumentsFolder::setOverridePath(documents.path());
    Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
    // The screen's own first request fails at once, without a server.
    Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });

    BenchDelegate delegate;
    UIApplication::shared()->setDelegate(&delegate);
    delegate.m_window->makeKeyAndVisible();

    auto *inbox = ViewController::inboxListViewController();
    delegate.m_window->setRootViewController(new AppNavigationController(inbox));
    QCoreApplication::processEvents();
    auto interactor = std::dynamic_pointer_cast<MVInboxListInteractor>(inbox->output());
    UITableView *table = inbox->ordersInProgressTableView();

    const int count = 1000;
    const QJsonObject data = answer(count);
    const AppErrorPtr noError = AppError::make(0, QString());

    QList<double> mappingOnly;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto response = JsonMapper::fromJsonObject<MyOrdersListInProgress::Response>(data);
        mappingOnly << timer.nsecsElapsed() / 1e6;
        Q_UNUSED(response)
    }

    QList<double> storeOnly;
    for (int run = 0; run < 10; ++run) {
        QElapsedTimer timer;
        timer.start();
        Repository::user().saveObject(QVariant(data.toVariantMap()), Repository::UserSpecific::inProgressOrders);
        storeOnly << timer.nsecsElapsed() / 1e6;
    }

    QList<double> wholeRoad;
    double first = 0;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        interactor->ordersAnswerReceived(MyOrdersViewType::InProgress, data, noError, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (run == 0)
            first = ms;
        else
            wholeRoad << ms;
    }

    const int liveAfterLoad = int(table->visibleCells().size());
    const int rows = table->numberOfRowsInSection(0) + table->numberOfRowsInSection(1);
    int maxLive = liveAfterLoad;
    QElapsedTimer scrollTimer;
    scrollTimer.start();
    int steps = 0;
    for (int offset = 0; offset <= table->contentHeight(); offset += table->viewport()->height() / 2, ++steps) {
        table->setContentOffset(offset);
        maxLive = std::max(maxLive, int(table->visibleCells().size()));
    }
    const double scrollMs = scrollTimer.nsecsElapsed() / 1e6;

    out << "orders in the answer:                 " << count << " (" << rows << " rows)\n";
    out << "mapping alone (median of 10):         " << QString::number(median(mappingOnly), 'f', 2) << " ms\n";
    out << "keeping the raw answer in the store:  " << QString::number(median(storeOnly), 'f', 2) << " ms\n";
    out << "answer to laid-out table, first run:  " << QString::number(first, 'f', 2) << " ms\n";
    out << "answer to laid-out table (median 20): " << QString::number(median(wholeRoad), 'f', 2) << " ms"
        << " (target <= 100 ms)\n";
    out << "viewport:                             " << table->viewport()->width() << " x "
        << table->viewport()->height() << " px\n";
    out << "live cards after the load:            " << liveAfterLoad << "\n";
    out << "live cards at most, scrolling all:    " << maxLive << "\n";
    out << "cards ever made (pooled or live):     " << table->createdCellCount() << "\n";
    out << "scrolling the whole list:             " << steps << " steps, " << QString::number(scrollMs, 'f', 1)
        << " ms (" << QString::number(scrollMs / std::max(1, steps), 'f', 2) << " ms a step)\n";
    out.flush();

    // --snapshot <file.png>: the window after scrolling back to the top.
    const QStringList args = QCoreApplication::arguments();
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
