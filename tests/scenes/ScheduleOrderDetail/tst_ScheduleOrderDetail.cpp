/*
 * Qt Test cases that drive the order summary screen inside a real navigation stack, with a
 * loopback HTTP server answering its requests. openSummary builds each test's stack in a fixed
 * order: the inbox at the root, a location screen holding the order, any extra screens, then the
 * summary made from its hand-over with a record. init gives every test a reset server that answers
 * the in-progress list with an empty list, a 375 by 812 window and a Wi-Fi reachability. cleanup
 * first waits for pending answers, then checks that every screen was deleted, that no alert is
 * left and that the server saw nothing unexpected. A test that needs a cancel or tracking answer
 * scripts it before opening the summary, and settle is the shared way to wait for answers to be
 * handled.
 */
#include "support/SceneTestEnvironment.h"

#include "core/CancelOrderReasons.h"
#include "core/Order.h"
#include "core/OrderSummaryInfo.h"
#include "core/Repository.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Reachability.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/ViewLayer.h"
#include "scenes/Inbox/MVInboxListHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleOrderDetail/CurrentStatusTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryReceiverTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryTimeTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderDetailTrackingHistoryTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderScheduleInformation.h"
#include "scenes/ScheduleOrderDetail/ScheduleInformationTableViewCell.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailViewController.h"
#include "scenes/ScheduleOrderDetail/LocationStillLocating.h"
#include "scenes/ScheduleOrderDetail/ScheduledMessageTableViewCell.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "support/LogCapture.h"
#include "support/NoSuccessAnswers.h"
#include "support/LoopbackHttpServer.h"
#include "support/StdoutCapture.h"

#include <QAccessible>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Paths the loopback server is scripted and queried by; kCancel and kTrack embed the tracking
// number that scheduledOrder sets, so changing one means changing the others.
const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kCancel = "/cancel/TN-42/";
const QByteArray kTrack = "/track/TN-42/status/";
const QString kAddress = QStringLiteral("12 Harbour Road, Muscat");
const QString kClient = QStringLiteral("Acme Stores");
const QString kMessage = QStringLiteral("Your delivery is scheduled.");

// The single order used everywhere: the location screen holds it, the summary record wraps it, and
// its tracking number and client name are among the values the log test searches for.
Order scheduledOrder()
{
    Order order;
    order.tracking_number = QStringLiteral("TN-42");
    order.so_number = QStringLiteral("SO-42");
    order.client_name = kClient;
    order.status_name = QStringLiteral("Dispatched");
    order.delivery_address_line = QStringLiteral("Old Street 1");
    order.is_schedulable = true;
    return order;
}

// The record as the time-slot scene hands it over; its status is not the
// key's text, which the status row must not show.
OrderSummaryInfo record()
{
    // Arguments go in the order order, status text, address, date, time slot, message, as
    // theWholeTextShows also builds them; the address shows on row 3, date and slot on row 4, the
    // message on row 0.
    return OrderSummaryInfo(scheduledOrder(), QStringLiteral("Anything at all"), kAddress,
                            QStringLiteral("03 May 2030"), QStringLiteral("9:00-12:00"), kMessage);
}

// Lets the data tables write a plain success(...) for a scripted success answer carrying the given
// payload.
ScriptedAnswer success(const QJsonObject &payload)
{
    return SceneTest::success(payload);
}

// The translated title of the success alert's button; the failure alerts in these tests are closed
// with the literal "Okay" instead.
QString okButton()
{
    return localized(QStringLiteral("Ok_Button"));
}

} // namespace

// QTest runs initTestCase once, then init, the test function and cleanup around every test and
// every data row, so each private slot starts from the state init leaves.
class tst_ScheduleOrderDetail : public QObject
{
    Q_OBJECT

private:
    // Reset in init, so each test begins with only the in-progress list answer scripted and an
    // empty request record.
    LoopbackHttpServer m_server;
    // Handed to startApi together with the server in initTestCase; it lives as long as the test
    // object.
    QTemporaryDir m_documents;
    // QPointer members turn null once their screen is deleted, which is how cleanup and the
    // navigation tests check that popped screens are released.
    QPointer<AppNavigationController> m_nav;
    QPointer<UIViewController> m_inbox;
    QPointer<UIViewController> m_location;
    // Lives as long as m_location.
    ScheduleLocationSelectionRouterDataDestination *m_locationDestination = nullptr;
    // Null when the hand-over's view controller is not a ScheduleOrderDetailViewController, which
    // the QVERIFY right after the cast reports.
    QPointer<ScheduleOrderDetailViewController> m_summary;

    // The road to the summary: the inbox at the root, the location screen
    // holding the order, then (when given) more screens, then the summary
    // made through its hand-over with the record.
    void openSummary(const std::optional<OrderSummaryInfo> &info = record(),
                     const QList<UIViewController *> &between = {})
    {
        // The inbox comes first and settle waits for the requests it sends, so later screens are
        // pushed only after its list answer is handled; loadRaisesTheFlag counts that list request
        // as the first.
        m_inbox = MVInboxList::newScreen().viewController;
        m_nav = new AppNavigationController(m_inbox);
        SceneTest::window()->setRootViewController(m_nav);
        settle();

        // The location screen is given the order here; the reschedule test later checks that the
        // same screen still holds it.
        const auto location = ScheduleLocationSelection::newScreen();
        location.dataDestination->setScheduledOrder(scheduledOrder());
        m_location = location.viewController;
        m_locationDestination = location.dataDestination;
        m_nav->pushViewController(m_location, false);
        // Extra screens sit between the location screen and the summary, which lets the reschedule
        // test check that it goes back past them.
        for (UIViewController *screen : between)
            m_nav->pushViewController(screen, false);

        const auto summary = ScheduleOrderDetail::newScreen();
        // The info may be std::nullopt, which withoutARecordNothingIsSent uses to open a summary
        // with no record.
        summary.dataDestination->setOrderSummaryInfo(info);
        m_summary = qobject_cast<ScheduleOrderDetailViewController *>(summary.viewController);
        QVERIFY(m_summary);
        m_nav->pushViewController(m_summary, false);
        // Pushing without animation is expected to load the summary's view at once, before the top
        // of the stack has even been checked.
        QVERIFY(m_summary->isViewLoaded());
        // QTRY_COMPARE keeps processing events until the summary is on top or the timeout fails
        // the test.
        QTRY_COMPARE(m_nav->topViewController(), m_summary.data());
        // Laying the table out here means that row<>() and rectForRowAt see real cells and heights
        // from the first call on.
        m_summary->orderDetailTableView()->layoutIfNeeded();
    }

    // Waits until every request sent so far has its answer handled.
    void settle() { QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0); }

    // Counts the requests with this method and path that the server recorded since the last reset.
    [[nodiscard]] int requests(const QByteArray &method, const QByteArray &path) const
    {
        return int(m_server.requests(method, path).size());
    }

    // Returns the cell in section 0 at index, cast to the expected cell type; the cast gives null
    // when the row holds another type, which the callers QVERIFY.
    template<typename Cell>
    Cell *row(int index) const
    {
        UITableView *table = m_summary->orderDetailTableView();
        // Layout first, so that a row which has just come into view already has its cell when it
        // is asked for.
        table->layoutIfNeeded();
        return qobject_cast<Cell *>(table->cellForRowAt({0, index}));
    }

    // Looks only at the window's direct subviews, so an overlay counts as shown only while it is
    // attached to the window itself; the first one found is returned.
    CancelOrderCommentsView *cancelOverlay() const
    {
        for (QWidget *view : SceneTest::window()->subviews()) {
            if (auto *overlay = qobject_cast<CancelOrderCommentsView *>(view))
                return overlay;
        }
        return nullptr;
    }

    // The newest alert shown, or null; the tests use null to mean that no alert is on screen.
    UIAlertController *lastAlert() const
    {
        const QList<UIAlertController *> shown = SceneTest::alerts();
        return shown.isEmpty() ? nullptr : shown.last();
    }

    // Opens the reason overlay with the Cancel button and types reason.
    CancelOrderCommentsView *askToCancel(const QString &reason)
    {
        // The overlay is looked for right after the click, so it has to be attached by the click
        // itself, with no event processing in between.
        QTest::mouseClick(m_summary->cancelButton(), Qt::LeftButton);
        CancelOrderCommentsView *overlay = cancelOverlay();
        // Null tells the caller that no overlay opened; askToCancel then returns null, which the
        // callers check.
        if (!overlay)
            return nullptr;
        // Typed as text, so that characters beyond Latin-1 go in too.
        for (const QChar ch : reason)
            QTest::sendKeyEvent(QTest::Click, overlay->userInputField(), Qt::Key_unknown, QString(ch), {});
        return overlay;
    }

    // Row 2 is the tracking history row, as sixRowsShowTheRecord checks.
    void tapTrackButton()
    {
        auto *cell = row<OrderDetailTrackingHistoryTableViewCell>(2);
        QVERIFY(cell);
        QTest::mouseClick(cell->trackButton(), Qt::LeftButton);
    }

private slots:
    // startApi runs once for the whole run, against the server and the temporary directory.
    void initTestCase()
    {
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        // The geocoder factory is installed before any location screen exists, so every location
        // screen made in any test gets the geocoder that never answers.
        SummaryTest::keepLocating();
    }

    // Runs before every test and every data row.
    void init()
    {
        m_server.reset();
        SceneTest::resetState();
        // 375 is the default width; theWholeTextShows resizes to other widths before opening the
        // summary.
        SceneTest::window()->resize(375, 812);
        // Reset to reachable here because the offline rows switch the provider to not reachable
        // and would otherwise leave it that way.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        // Every test gets an empty in-progress list, which the inbox asks for when it loads and
        // again when it is reloaded.
        m_server.on("GET", kInProgress, success(QJsonObject{{"orders", QJsonArray()}}));
    }

    void cleanup()
    {
        // Waits for answers still pending, so that none of them is handled after the state reset
        // below.
        settle();
        SceneTest::resetState();
        // Runs the deleteLater calls already posted, so the released screens can actually be
        // destroyed before the null checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Nothing of this function is left to raise an alert in the next one.
        QTRY_VERIFY(m_summary.isNull());
        QTRY_VERIFY(m_location.isNull());
        QTRY_VERIFY(m_inbox.isNull());
        // An alert still recorded here means something from this test raised one after its own
        // checks were done.
        QCOMPARE(SceneTest::alertMessages(), QStringList());
        // Ends each test with the server's own check for requests it did not expect.
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void sixRowsShowTheRecord()
    {
        openSummary();
        UITableView *table = m_summary->orderDetailTableView();
        QCOMPARE(table->numberOfSections(), 1);
        QCOMPARE(table->numberOfRowsInSection(0), 6);
        // The expected height of each of the six rows, from the top: message, status, tracking
        // history, location, time, sender.
        const QList<int> heights{120, 90, 60, 70, 70, 90};
        for (int r = 0; r < heights.size(); ++r) {
            QCOMPARE(table->rectForRowAt({0, r}).height(), heights.at(r));
            // Any section gives the answers of section 0.
            QCOMPARE(m_summary->heightForRowAt(table, {3, r}), qreal(heights.at(r)));
        }
        // Section 2 likewise still gives six rows.
        QCOMPARE(m_summary->numberOfRowsInSection(table, 2), 6);

        auto *message = row<ScheduledMessageTableViewCell>(0);
        QVERIFY(message);
        QCOMPARE(message->scheduledLabel()->text(), kMessage);
        QVERIFY(!message->scheduledImageView()->pixmap().isNull());

        auto *status = row<CurrentStatusTableViewCell>(1);
        QVERIFY(status);
        QCOMPARE(status->statusTitleLabel()->text(), localized(QStringLiteral("Current_Status")));
        // The record's status text "Anything at all" is not shown; this label stays empty.
        QCOMPARE(status->statusLabel()->text(), QString());
        QCOMPARE(status->currentStatusLabel()->text(), localized(QStringLiteral("Delivery_Scheduled")));
        // Checks that the key was found in the translations, not just shown as the raw key.
        QVERIFY(status->currentStatusLabel()->text() != QLatin1String("Delivery_Scheduled"));

        auto *track = row<OrderDetailTrackingHistoryTableViewCell>(2);
        QVERIFY(track);
        QCOMPARE(track->trackButton()->title(), localized(QStringLiteral("Tracking_History")));
        QCOMPARE(track->delegate(), static_cast<TrackingCellDelegate *>(m_summary.data()));

        auto *location = row<ScheduleInformationTableViewCell>(3);
        QVERIFY(location);
        // The location row is a ScheduleInformationTableViewCell but is registered under the
        // identifier DeliveryLocationTableViewCell.
        QCOMPARE(location->reuseIdentifier(), QStringLiteral("DeliveryLocationTableViewCell"));
        QCOMPARE(location->deliveryLoctionView()->titleLabel()->text(), localized(QStringLiteral("Delivery_Location")));
        QCOMPARE(location->deliveryLoctionView()->subTitleLabel()->text(), kAddress);
        QVERIFY(!location->deliveryLoctionView()->titleImage()->pixmap().isNull());

        auto *time = row<DeliveryTimeTableViewCell>(4);
        QVERIFY(time);
        // Keys with spaces are looked up as written.
        QCOMPARE(time->deliveryDateView()->titleLabel()->text(), localized(QStringLiteral("Delivery Date")));
        QCOMPARE(time->deliveryDateView()->subTitleLabel()->text(), QStringLiteral("03 May 2030"));
        QCOMPARE(time->deliveryTimeView()->titleLabel()->text(), localized(QStringLiteral("Delivery Time Slot")));
        QCOMPARE(time->deliveryTimeView()->subTitleLabel()->text(), QStringLiteral("9:00-12:00"));
        QVERIFY(!time->deliveryDateView()->titleImage()->pixmap().isNull());
        QVERIFY(!time->deliveryTimeView()->titleImage()->pixmap().isNull());

        auto *sender = row<DeliveryReceiverTableViewCell>(5);
        QVERIFY(sender);
        QCOMPARE(sender->deliveryTitle()->text(), localized(QStringLiteral("From Information")));
        QCOMPARE(sender->deliveryName()->text(), kClient);
        // Empty because scheduledOrder sets no phone.
        QCOMPARE(sender->deliveryPhone()->text(), QString());
        QVERIFY(!sender->deliveryInfoIcon()->pixmap().isNull());

        // A row the table never asks for gets an empty plain cell.
        std::unique_ptr<UITableViewCell> beyond(m_summary->cellForRowAt(table, {0, 6}));
        QVERIFY(beyond);
        // Comparing the exact meta-object makes sure it is a plain UITableViewCell and not one of
        // the row subclasses.
        QCOMPARE(beyond->metaObject(), &UITableViewCell::staticMetaObject);
        QVERIFY(beyond->reuseIdentifier().isEmpty());

        QCOMPARE(m_summary->rescheduleButton()->title(), localized(QStringLiteral("RESCHEDULE_BUTTON")));
        QCOMPARE(m_summary->cancelButton()->title(), localized(QStringLiteral("Cancel_Order_Title")));
        QCOMPARE(ViewLayer::of(m_summary->rescheduleButton())->backgroundColor(), AppColors::appThemeSelectedColor());
        QCOMPARE(ViewLayer::of(m_summary->cancelButton())->backgroundColor(), QColor(Qt::white));
        // The summary hides the standard back button; its left bar button does the going back, as
        // the next tests show.
        QCOMPARE(m_summary->navigationItem()->hidesBackButton(), true);
    }

    // Each row as a screen reader lists it: the tracking history row by its
    // button's words, the status row without its empty status text, its dot
    // and its line.
    void rowsAsAScreenReaderListsThem()
    {
        openSummary();
        // Reads the accessible name a screen reader would announce for the widget.
        const auto nameOf = [](QWidget *widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
        auto *track = row<OrderDetailTrackingHistoryTableViewCell>(2);
        QVERIFY(track);
        QCOMPARE(nameOf(track), localized(QStringLiteral("Tracking_History")));

        auto *status = row<CurrentStatusTableViewCell>(1);
        QVERIFY(status);
        QCOMPARE(status->statusLabel()->text(), QString());
        QList<QObject *> reached;
        // Walks the cell's accessibility tree breadth first and records every object reachable
        // from it, at any depth.
        QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(status)};
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeFirst();
            for (int i = 0; i < node->childCount(); ++i) {
                reached << node->child(i)->object();
                pending << node->child(i);
            }
        }
        QVERIFY(reached.contains(status->currentStatusLabel()));
        QVERIFY(reached.contains(status->statusTitleLabel()));
        // The empty status label, the dot and the separator must not be reachable at any depth.
        QVERIFY(!reached.contains(status->statusLabel()));
        QVERIFY(!reached.contains(status->statusTitleDotView()));
        QVERIFY(!reached.contains(status->separatorView()));
    }

    // The rows of free text, the server's message and the address, grow
    // past their usual height until every line of the text shows; the rows
    // after them move down rather than cover them.
    void theWholeTextShows_data()
    {
        // Each row gives which row holds the text (0 for the message, 3 for the address), the
        // window width, the text and whether the row grows.
        QTest::addColumn<int>("textRow");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("text");
        // Whether the row must grow; unset where it depends on the font.
        QTest::addColumn<std::optional<bool>>("grows");
        const QString longAddress = QStringLiteral(
            "Building 1234, Way 5678, Sultan Qaboos Street, Al Khuwair South, Bawshar, Muscat Governorate");
        const QString twoSentences = QStringLiteral(
            "Your delivery has been scheduled for the day and time slot you chose. Our driver will call you "
            "about thirty minutes before arriving, so keep your phone nearby.");
        // Widths 320, 375 and 414 cover a narrow, the default and a wide window; the short texts
        // must keep the usual height, the long ones must grow where they clearly wrap.
        QTest::newRow("address short, narrow") << 3 << 320 << kAddress << std::optional<bool>(false);
        QTest::newRow("address long, narrow") << 3 << 320 << longAddress << std::optional<bool>(true);
        QTest::newRow("address long, middle") << 3 << 375 << longAddress << std::optional<bool>(true);
        QTest::newRow("address long, wide") << 3 << 414 << longAddress << std::optional<bool>();
        QTest::newRow("message short, narrow") << 0 << 320 << kMessage << std::optional<bool>(false);
        QTest::newRow("message two sentences, narrow") << 0 << 320 << twoSentences << std::optional<bool>(true);
        QTest::newRow("message two sentences, middle") << 0 << 375 << twoSentences << std::optional<bool>();
        QTest::newRow("message two sentences, wide") << 0 << 414 << twoSentences << std::optional<bool>();
    }

    void theWholeTextShows()
    {
        QFETCH(int, textRow);
        QFETCH(int, width);
        QFETCH(QString, text);
        QFETCH(std::optional<bool>, grows);
        // Chooses which field of the record carries the row's text; the other field keeps its
        // usual short value.
        const bool message = textRow == 0;
        // Resized before the summary is opened, so its first layout already uses this width.
        SceneTest::window()->resize(width, 812);
        // An empty status text is passed, since the status row never shows it anyway.
        openSummary(OrderSummaryInfo(scheduledOrder(), QString(), message ? kAddress : text,
                                     QStringLiteral("03 May 2030"), QStringLiteral("9:00-12:00"),
                                     message ? text : kMessage));
        UITableView *table = m_summary->orderDetailTableView();
        // The heights the screen itself uses when no text needs more room; the growth checks
        // compare against them.
        const QList<qreal> usual = m_summary->orderTableData()->heightForRowAtIndexPath;
        UITableViewCell *cell = nullptr;
        QLabel *label = nullptr;
        if (message) {
            auto *messageCell = row<ScheduledMessageTableViewCell>(0);
            QVERIFY(messageCell);
            cell = messageCell;
            label = messageCell->scheduledLabel();
        } else {
            auto *location = row<ScheduleInformationTableViewCell>(3);
            QVERIFY(location);
            cell = location;
            label = location->deliveryLoctionView()->subTitleLabel();
        }
        const int height = table->rectForRowAt({0, textRow}).height();
        // Example: the "address short, narrow" row sets grows to false, so the address row must be
        // neither taller than its usual 70 nor, by the next check, shorter.
        if (grows)
            QCOMPARE(height > usual.at(textRow), *grows);
        QVERIFY(height >= usual.at(textRow));
        // The label has the height its lines need, inside the row.
        QCOMPARE(label->text(), text);
        // heightForWidth is what the label needs to show all its lines at its current width; the
        // message prints both numbers when it fails.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        // The label's bottom, mapped into the cell, must not pass the cell's bottom, so no line is
        // clipped.
        QVERIFY(label->mapTo(cell, QPoint(0, label->height())).y() <= cell->height());
        // QRect::bottom() is top + height - 1, so the next row starting at bottom + 1 means no gap
        // and no overlap.
        QCOMPARE(table->rectForRowAt({0, textRow + 1}).top(), table->rectForRowAt({0, textRow}).bottom() + 1);
        // The next row keeps its usual height; qRound because the usual heights are qreal and the
        // rect heights are int.
        QCOMPARE(table->rectForRowAt({0, textRow + 1}).height(), qRound(usual.at(textRow + 1)));
    }

    void loadRaisesTheFlagAndBackReloadsTheInboxOnce()
    {
        openSummary();
        // Loading the summary sets the user flag for refreshing the in-progress orders.
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::refreshInprogressOrder), QVariant(true));
        // Just the inbox's request made while openSummary built the stack.
        QCOMPARE(requests("GET", kInProgress), 1);

        UIBarButtonItem *back = m_summary->navigationItem()->leftBarButtonItem();
        QVERIFY(back);
        // Triggers the custom left button directly, as a tap on it would.
        back->trigger();
        // Straight to the inbox, past the location screen.
        QTRY_COMPARE(m_nav->topViewController(), m_inbox.data());
        // Only the inbox is left, so the location screen was popped too.
        QCOMPARE(m_nav->viewControllers().size(), 1);
        settle();
        // Going back reloads the inbox list exactly once, and the flag is cleared afterwards.
        QCOMPARE(requests("GET", kInProgress), 2);
        QCOMPARE(Repository::user().objectForKey(Repository::UserSpecific::refreshInprogressOrder), QVariant(false));
        QTRY_VERIFY(m_summary.isNull());
        // Plain QVERIFY: by the time the summary is gone, the location screen already has to be
        // gone as well.
        QVERIFY(m_location.isNull());
    }

    void rescheduleReturnsToTheFirstLocationScreen_data()
    {
        // screensBetween adds plain screens under the summary; secondLocation adds another
        // location screen above the first.
        QTest::addColumn<int>("screensBetween");
        QTest::addColumn<bool>("secondLocation");
        QTest::newRow("location-then-summary") << 0 << false;
        QTest::newRow("past-the-time-slot-screen") << 1 << false;
        QTest::newRow("first-of-two-location-screens") << 0 << true;
    }
    void rescheduleReturnsToTheFirstLocationScreen()
    {
        QFETCH(int, screensBetween);
        QFETCH(bool, secondLocation);
        QList<UIViewController *> between;
        // Plain view controllers stand for screens of other types on the way.
        for (int i = 0; i < screensBetween; ++i)
            between << new UIViewController;
        if (secondLocation)
            between << ScheduleLocationSelection::newScreen().viewController;
        openSummary(record(), between);

        QTest::mouseClick(m_summary->rescheduleButton(), Qt::LeftButton);
        // Reschedule pops everything above the first location screen.
        QTRY_COMPARE(m_nav->topViewController(), m_location.data());
        // Inbox and location screen only.
        QCOMPARE(m_nav->viewControllers().size(), 2);
        // The same screen, still holding its order.
        QCOMPARE(m_locationDestination->scheduledOrder(), std::optional<Order>(scheduledOrder()));
        QTRY_VERIFY(m_summary.isNull());
        // Rescheduling does not reload the inbox list.
        QCOMPARE(requests("GET", kInProgress), 1);
    }

    void rescheduleWithoutALocationScreenStays()
    {
        openSummary();
        // Replaces the stack so there is no location screen at all.
        m_nav->setViewControllers({m_inbox.data(), m_summary.data()}, false);
        // The location screen is released once it is out of the stack.
        QTRY_VERIFY(m_location.isNull());
        QTest::mouseClick(m_summary->rescheduleButton(), Qt::LeftButton);
        // Lets any navigation the click queued run before checking that nothing moved.
        QCoreApplication::processEvents();
        QCOMPARE(m_nav->topViewController(), m_summary.data());
        QCOMPARE(m_nav->viewControllers().size(), 2);
    }

    void trackOpensTheTimelineOfTheOrder()
    {
        // Scripted before opening, so the timeline's first request finds its answer.
        m_server.on("GET", kTrack, ScriptedAnswer::json(200, QByteArray(
            R"({"status":"success","data":{"trans_status":{"history":[{"status_code":"PKD","status_name":"Picked",)"
            R"("created_at":"2030-05-01T09:00:00+0000","comments":[]}]}}})")));
        openSummary();
        tapTrackButton();
        // Inbox, location screen, summary and the timeline on top.
        QTRY_COMPARE(m_nav->viewControllers().size(), 4);
        auto *timeline = qobject_cast<TrackingOrderTimelineViewController *>(m_nav->topViewController());
        QVERIFY(timeline);
        QVERIFY(timeline->router() && timeline->router()->dataDestination());
        // The timeline's hand-over gets the tracking number of the record's order.
        QCOMPARE(timeline->router()->dataDestination()->orderTrackingNumber(), std::optional<QString>(u"TN-42"_s));
        QTRY_COMPARE(requests("GET", kTrack), 1);
        // The tracking request is the last the server saw, so the timeline sent nothing after it.
        QCOMPARE(m_server.requests().last().path, kTrack);
        settle();
        // The summary stays below the timeline.
        QCOMPARE(m_nav->viewControllers().at(2), m_summary.data());
        QVERIFY(!lastAlert());
    }

    void cancelWithAReason_data()
    {
        // An empty alertMessage means no alert is expected; alertButton is the title that closes
        // the alert.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("alertMessage");  // empty: no alert
        QTest::addColumn<QString>("alertButton");
        QTest::addColumn<bool>("backToInbox");
        // Only answers that succeed go back to the inbox; a success alert appears only when the
        // answer carries a message, and failures show the server's message, a generic one for a
        // bare 500, or the no-connection one.
        QTest::newRow("success") << success(QJsonObject{{"message", "Order cancelled"}}) << false
                                 << "Order cancelled" << okButton() << true;
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QByteArray(R"({"status":"success"})")) << false << QString() << QString()
            << true;
        QTest::newRow("success-without-message") << success(QJsonObject{}) << false << QString() << QString() << true;
        QTest::newRow("error") << SceneTest::failure(400, u"Already dispatched"_s, u"4000"_s) << false
                               << "Already dispatched" << "Okay" << false;
        QTest::newRow("server-down") << ScriptedAnswer::empty(500) << false << NetworkRequestConstants().WrongMSG()
                                     << "Okay" << false;
        // The offline row scripts nothing, because no request may be sent.
        QTest::newRow("offline") << ScriptedAnswer() << true << NetworkRequestConstants().NotInternetConnectionMSG()
                                 << "Okay" << false;
    }
    void cancelWithAReason()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, offline);
        QFETCH(QString, alertMessage);
        QFETCH(QString, alertButton);
        QFETCH(bool, backToInbox);
        if (!offline)
            m_server.on("POST", kCancel, answer.heldBack());
        openSummary();

        QPointer<CancelOrderCommentsView> overlay = askToCancel(QStringLiteral("Not at home"));
        QVERIFY(overlay);
        // The overlay covers the whole window.
        QCOMPARE(overlay->geometry(), SceneTest::window()->rect());
        QCOMPARE(m_summary->cancelCommentsView(), overlay.data());
        if (offline)
            Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        // The overlay goes away on confirm in every row, whether or not a request is sent.
        QTRY_VERIFY(overlay.isNull());
        if (!offline) {
            // The indicator blocks the window while the request runs.
            QCOMPARE(ActivityIndicator::shared().lockCount(), 1);
            QVERIFY(ActivityIndicator::shared().isShown());
            // Waits until the server actually holds the request; release answers it and returns
            // how many it let go.
            QTRY_COMPARE(m_server.heldBackCount(), 1);
            QCOMPARE(m_server.release(), 1);
        }
        settle();
        QCOMPARE(requests("POST", kCancel), offline ? 0 : 1);
        if (!offline)
            QCOMPARE(m_server.requests("POST", kCancel).first().jsonBody(), (QJsonObject{{"comments", "Not at home"}}));
        QVERIFY(!ActivityIndicator::shared().isShown());

        // One answer, one alert at most.
        QCOMPARE(SceneTest::alertMessages(), alertMessage.isEmpty() ? QStringList() : QStringList{alertMessage});
        UIAlertController *alert = lastAlert();
        if (alert) {
            // The title is an empty string but not a null one.
            QVERIFY(!alert->alertTitle().isNull() && alert->alertTitle().isEmpty());
            QCOMPARE(alert->actions().size(), 1);
            // Nothing moves until the alert is closed.
            QCOMPARE(m_nav->topViewController(), m_summary.data());
            // Closing the alert is what lets the screen leave for the inbox in the success row.
            QVERIFY(alert->triggerAction(alertButton));
        }
        if (backToInbox) {
            QTRY_COMPARE(m_nav->topViewController(), m_inbox.data());
            QCOMPARE(m_nav->viewControllers().size(), 1);
            settle();
            // The inbox shows the list without the cancelled order.
            QCOMPARE(requests("GET", kInProgress), 2);
        } else {
            // Lets queued navigation run, then checks the summary stayed and its Cancel button
            // works again.
            QCoreApplication::processEvents();
            QCOMPARE(m_nav->topViewController(), m_summary.data());
            QVERIFY(m_summary->cancelButton()->isEnabled());
        }
    }

    void failedCancelCanBeTriedAgain()
    {
        // The trailing 1 limits the failure to the first POST; the success answer serves the one
        // after it.
        m_server.on("POST", kCancel, SceneTest::failure(500, u"Try later"_s, u"5000"_s), 1);
        m_server.on("POST", kCancel, success(QJsonObject{{"message", "Order cancelled"}}));
        openSummary();
        QTest::mouseClick(askToCancel(QStringLiteral("Moved"))->confirmButton(), Qt::LeftButton);
        settle();
        QTRY_VERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), QStringLiteral("Try later"));
        QVERIFY(lastAlert()->triggerAction(QStringLiteral("Okay")));
        QTRY_VERIFY(!lastAlert());

        // The reason of the failed cancel is there again, ready to be changed.
        QTest::mouseClick(m_summary->cancelButton(), Qt::LeftButton);
        QVERIFY(cancelOverlay());
        QCOMPARE(cancelOverlay()->userInputField()->text(), QStringLiteral("Moved"));
        QVERIFY(cancelOverlay()->confirmButton()->isEnabled());
        // Appends to the kept text, giving "Moved away" as the second request's body.
        QTest::keyClicks(cancelOverlay()->userInputField(), QStringLiteral(" away"));
        QTest::mouseClick(cancelOverlay()->confirmButton(), Qt::LeftButton);
        settle();
        QCOMPARE(requests("POST", kCancel), 2);
        QCOMPARE(m_server.requests("POST", kCancel).last().jsonBody(), (QJsonObject{{"comments", "Moved away"}}));
        QTRY_VERIFY(lastAlert());
        QVERIFY(lastAlert()->triggerAction(okButton()));
        QTRY_COMPARE(m_nav->topViewController(), m_inbox.data());
    }

    // The summary's overlay and the inbox card's share the reason of a
    // failed cancel; one that went through forgets it.
    void failedCancelKeepsTheReasonOfThatOrder_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("kept");
        // Every row that fails in any way keeps the reason; only a 200 success, even one without
        // data, makes it forgotten.
        QTest::newRow("no-connection") << ScriptedAnswer::drop() << false << true;
        QTest::newRow("offline") << ScriptedAnswer() << true << true;
        QTest::newRow("refused") << SceneTest::failure(400, u"Already dispatched"_s, u"4000"_s) << false << true;
        // The first of the shared success-shaped answers that still do not count as success.
        QTest::newRow("success-under-500") << SceneTest::noSuccessAnswers().first().answer << false << true;
        QTest::newRow("success-without-data")
            << ScriptedAnswer::json(200, QByteArray(R"({"status":"success"})")) << false << false;
    }
    void failedCancelKeepsTheReasonOfThatOrder()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, offline);
        QFETCH(bool, kept);
        if (!offline)
            m_server.on("POST", kCancel, answer);
        openSummary();
        CancelOrderCommentsView *overlay = askToCancel(QStringLiteral("Not at home"));
        QVERIFY(overlay);
        if (offline)
            Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        settle();
        // Back to reachable, so the inbox reload after a success is not blocked.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        if (UIAlertController *alert = lastAlert())
            QVERIFY(alert->triggerAction(alert->actions().first().title));
        QTRY_COMPARE(SceneTest::alertMessages(), QStringList());

        // Again on the summary, if it is still there, and on the inbox's card of that order.
        if (m_nav->topViewController() == m_summary.data()) {
            QTest::mouseClick(m_summary->cancelButton(), Qt::LeftButton);
            QVERIFY(cancelOverlay());
            QCOMPARE(cancelOverlay()->userInputField()->text(), kept ? QStringLiteral("Not at home") : QString());
            QTest::mouseClick(cancelOverlay()->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!cancelOverlay());
        }
        // Where the inbox's card of the order finds it too.
        QCOMPARE(CancelOrderReasons::reason(u"TN-42"_s), kept ? QStringLiteral("Not at home") : QString());
    }

    void blankReasonIsNeverSent_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("byReturnKey");
        // Blank covers spaces, the ideographic space U+3000 and the empty string, whether sent by
        // the button or by the Return key.
        QTest::newRow("spaces") << QStringLiteral("   ") << false;
        QTest::newRow("spaces-by-return") << QStringLiteral("  ") << true;
        QTest::newRow("ideographic-space") << QStringLiteral("\u3000") << false;
        QTest::newRow("empty-by-return") << QString() << true;
    }
    void blankReasonIsNeverSent()
    {
        QFETCH(QString, reason);
        QFETCH(bool, byReturnKey);
        openSummary();
        CancelOrderCommentsView *overlay = askToCancel(reason);
        QVERIFY(overlay);
        // The typed text reaches the field unchanged, non-Latin-1 characters included.
        QCOMPARE(overlay->userInputField()->text(), reason);
        if (byReturnKey)
            QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
        else
            QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), localized(QStringLiteral("Cancel_Reason_Required")));
        // Neither a request nor an indicator lock comes from a blank reason.
        QCOMPARE(requests("POST", kCancel), 0);
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(lastAlert()->triggerAction(QStringLiteral("Okay")));
        QCOMPARE(m_nav->topViewController(), m_summary.data());
    }

    void dismissingSendsNothing()
    {
        openSummary();
        QPointer<CancelOrderCommentsView> overlay = askToCancel(QStringLiteral("changed my mind"));
        QVERIFY(overlay);
        // The overlay's own cancel button dismisses it without sending.
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(overlay.isNull());
        // The screen's reference went with the overlay.
        QVERIFY(!m_summary->cancelCommentsView());
        // Gives a queued request a chance to go out before counting none.
        QCoreApplication::processEvents();
        QCOMPARE(requests("POST", kCancel), 0);
        QVERIFY(!lastAlert());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QCOMPARE(m_nav->topViewController(), m_summary.data());
    }

    void withoutARecordNothingIsSent_data()
    {
        QTest::addColumn<bool>("track");
        QTest::newRow("cancel") << false;
        QTest::newRow("track") << true;
    }
    void withoutARecordNothingIsSent()
    {
        QFETCH(bool, track);
        // No record at all: the rows still show, but there is no tracking number to send.
        openSummary(std::nullopt);
        // The rows keep their titles; the record's values stay empty.
        QCOMPARE(row<ScheduledMessageTableViewCell>(0)->scheduledLabel()->text(), QString());
        QCOMPARE(row<DeliveryReceiverTableViewCell>(5)->deliveryName()->text(), QString());
        QCOMPARE(row<ScheduleInformationTableViewCell>(3)->deliveryLoctionView()->titleLabel()->text(),
                 localized(QStringLiteral("Delivery_Location")));
        if (track) {
            tapTrackButton();
        } else {
            CancelOrderCommentsView *overlay = askToCancel(QStringLiteral("Not at home"));
            QVERIFY(overlay);
            QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        }
        // Both cancel and track end in the generic error alert, without taking the indicator.
        QTRY_VERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), NetworkRequestConstants().WrongMSG());
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QCOMPARE(m_nav->topViewController(), m_summary.data());
        QVERIFY(lastAlert()->triggerAction(QStringLiteral("Okay")));
        QCoreApplication::processEvents();
        // The only request is the inbox's list.
        QCOMPARE(m_server.requestCount(), 1); // the inbox's list only
    }

    void screenLeavingTakesItsOverlayAlong()
    {
        openSummary();
        QPointer<CancelOrderCommentsView> overlay = askToCancel(QStringLiteral("Not at home"));
        QVERIFY(overlay);
        // A new root (sign-out, session expiry) releases the summary.
        SceneTest::window()->setRootViewController(new UIViewController);
        // Runs the pending deletions, so the summary and its overlay can be destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(m_summary.isNull());
        // The overlay sits on the window, not inside the summary, yet has to be deleted along with
        // it.
        QTRY_VERIFY(overlay.isNull());
        QCOMPARE(requests("POST", kCancel), 0);
    }

    void lateAnswerAfterTheSummaryHasGone()
    {
        // The answer is held until after the summary has gone.
        m_server.on("POST", kCancel, success(QJsonObject{{"message", "Order cancelled"}}).heldBack());
        openSummary();
        QTest::mouseClick(askToCancel(QStringLiteral("Not at home"))->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        // Replacing the root releases the summary while its request is still open.
        SceneTest::window()->setRootViewController(new UIViewController);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(m_summary.isNull());
        // The answer still unlocks the window, and nothing is shown for a
        // screen that has gone.
        QCOMPARE(m_server.release(), 1);
        // settle only passes if handling the late answer returned the indicator's lock count to
        // zero.
        settle();
        QVERIFY(!lastAlert());
    }

    void personalDataStaysOutOfTheLog()
    {
        m_server.on("POST", kCancel, SceneTest::failure(400, u"Already dispatched"_s, u"4000"_s));
        // The rules turn on every category under the prefix except the personal one, so everything
        // the ordinary categories write is checked.
        LogCapture log(QStringLiteral("zuvel.*=true\nzuvel.personal=false"));
        // Output written directly to stdout is checked as well.
        StdoutCapture out;
        openSummary();
        QTest::mouseClick(askToCancel(QStringLiteral("Secret reason"))->confirmButton(), Qt::LeftButton);
        settle();
        QTRY_VERIFY(lastAlert());
        lastAlert()->triggerAction(QStringLiteral("Okay"));
        // Scrolling the table is done before the captured text is read, so anything it writes is
        // checked too.
        m_summary->orderDetailTableView()->scrollToTop();
        const QString written = log.text() + QString::fromUtf8(out.text());
        // The tracking number, address, client name and typed reason must not appear anywhere in
        // what was written.
        for (const QString &personal : {u"TN-42"_s, kAddress, kClient, u"Secret reason"_s})
            QVERIFY2(!written.contains(personal), qPrintable(personal + u"\n"_s + written));
    }
};

// QTEST_MAIN supplies main; the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_ScheduleOrderDetail)
#include "tst_ScheduleOrderDetail.moc"
