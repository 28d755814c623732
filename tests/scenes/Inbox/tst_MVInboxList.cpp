/*
 * Drives the inbox scene against a loopback HTTP server that each test scripts with answers for
 * the in-progress and completed order paths and for cancel and track posts. Every test opens a
 * fresh inbox as the root of a navigation controller, waits with settle until the activity
 * indicator and the request manager are idle, then checks the lists, tables, error view, list
 * notice, alerts and the copies kept in the user repository. initTestCase points the app at the
 * server once. init clears the server, the store and the cancel reasons and builds a new app
 * delegate. cleanup settles, tears the app down and flushes deferred deletes before the server's
 * own check runs.
 */
#include "support/SceneTestEnvironment.h"

#include "core/CancelOrderReasons.h"
#include "core/Order.h"
#include "core/PostNotificationName.h"
#include "core/Repository.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/CancelOrderCommentsView.h"
#include "kit/MVButton.h"
#include "kit/MVUITextField.h"
#include "kit/ViewController.h"
#include "network/RequestManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/http/HttpSession.h"
#include "platform/table/UIRefreshControl.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "support/DeviceZone.h"
#include "support/LoopbackHttpServer.h"
#include "support/NoSuccessAnswers.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QWindow>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

namespace {

// Paths of the two list requests. Tests register answers against them and count requests by them,
// so a wrong path shows up as a changed count.
const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kCompleted = "/orders/completed/";

// Builds one order as the server sends it. Only the tracking number, the scheduled flag, the
// delivery day and the SO number vary, which is enough to check sorting, sections, card kinds and
// routing. An empty day goes with unscheduled orders, and an empty SO number sets up the
// missing-information alert.
QJsonObject order(const QString &tracking, bool scheduled, const QString &date = QString(),
                  const QString &so = QStringLiteral("SO-1"))
{
    return QJsonObject{
        {"tracking_number", tracking},
        {"so_number", so},
        {"live_status", ""},
        {"delivery_driver_name", ""},
        {"status_name", "Dispatched"},
        {"client_id", "7"},
        {"client_name", "Acme Stores"},
        {"business_type", "B2C"},
        {"order_type", "delivery"},
        {"delivery_scheduledate", date},
        {"delivery_lat", "23.58"},
        {"delivery_lng", "58.38"},
        {"delivery_address_line", "12 Harbour Road"},
        {"status_code", "DSP"},
        {"delivery_isscheduled", scheduled},
        {"delivery_timeslot", "09:00:00-13:00:00"},
        {"live_status_code", ""},
        {"is_schedulable", true},
    };
}

// Wraps a list of orders in the object that a success answer carries under "data", and that the
// store keeps as it arrived.
QJsonObject data(const QJsonArray &orders)
{
    return QJsonObject{{"orders", orders}};
}

// The success envelope. delayMs holds the answer back, so a test can look at the scene while the
// indicator is still up, or switch segments before the answer lands.
ScriptedAnswer success(const QJsonObject &payload, int delayMs = 0)
{
    return ScriptedAnswer::json(200, QJsonObject{{"status", "success"}, {"data", payload}}).after(delayMs);
}

// The failure envelope. The tests expect its "error" text to reach the error label or an alert
// word for word. The status defaults to 400; some rows pass 500 or 503 to show that the text, not
// the code, decides what is shown.
ScriptedAnswer failure(const QString &message, int status = 400)
{
    return ScriptedAnswer::json(status, QJsonObject{{"status", "failed"},
                                                    {"data", QJsonObject{{"error", message}, {"code", "4000"}}}});
}

// Reduces a list to its tracking numbers, so one comparison checks both membership and order, for
// example C, E, A, D for the sorted scheduled list.
QStringList trackingNumbers(const QList<Orders> &orders)
{
    QStringList numbers;
    for (const Orders &o : orders)
        numbers << o.tracking_number;
    return numbers;
}

// Reads the stored copy for a key. An invalid QVariant means nothing is stored, which the failure
// and offline rows compare against their storedCopyKept column.
QVariant stored(Repository::UserSpecific key)
{
    return Repository::user().objectForKey(key);
}

} // namespace

class tst_MVInboxList : public QObject
{
    Q_OBJECT

private:
    // Serves the scripted answers and records every request, so tests can count requests by method
    // and path.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    // Rebuilt in init and destroyed in cleanup, so no window, inbox or pending request carries
    // over from one test to the next.
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    // Guarded pointers: once the navigation controller or the inbox is deleted they read as null,
    // which lateAnswerAfterTheInboxHasGone and notificationReloadsOnlyALiveInbox rely on to tell
    // that the inbox is gone.
    QPointer<AppNavigationController> m_nav;
    QPointer<MVInboxListViewController> m_inbox;

    // Shows a new inbox as the root of the window's navigation stack; its
    // load sends the in-progress request.
    void openInbox()
    {
        // Answers must be registered before this runs: setting the root loads the view, and the
        // load sends the in-progress request at once.
        m_inbox = ViewController::inboxListViewController();
        m_nav = new AppNavigationController(m_inbox);
        m_app->window()->setRootViewController(m_nav);
        // The view has to be loaded by now, so the tables, refresh controls and segment buttons
        // that tests reach through the inbox already exist.
        QVERIFY(m_inbox->isViewLoaded());
    }

    [[nodiscard]] int requests(const QByteArray &method, const QByteArray &path) const
    {
        // Counts only requests for this method and path. m_server.requestCount() counts them all
        // and is used where a test must prove that nothing else was asked for.
        return int(m_server.requests(method, path).size());
    }

    // Waits until every request sent so far has its answer handled: the
    // waits over, and what goes on in place (a list asked for again after
    // a cancel) answered.
    void settle()
    {
        // The indicator is checked first, then the pending request count. A reload after a cancel
        // or a notification runs without the indicator, so a lock count of zero alone does not
        // mean every answer has been handled.
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        QTRY_COMPARE(RequestManager::sharedInstance().manager().pendingRequestCount(), 0);
    }

    InProgressTableViewCell *card(UITableView *table, const IndexPath &path)
    {
        // Lays the table out first so that cellForRowAt returns a built card. Without it, a row
        // not yet laid out gives null and the cast fails.
        table->layoutIfNeeded();
        return qobject_cast<InProgressTableViewCell *>(table->cellForRowAt(path));
    }

    UIAlertController *lastAlert() const
    {
        // The last alert presented is the newest one, so after a chain of steps this is the alert
        // the current step raised.
        const QList<UIAlertController *> alerts = UIAlertController::presentedAlerts(m_app->window());
        return alerts.isEmpty() ? nullptr : alerts.last();
    }

    CancelOrderCommentsView *cancelOverlay() const
    {
        // The cancel overlay is added as a subview of the window rather than pushed onto the
        // navigation stack, so it is found among the window's subviews. Null means the overlay has
        // been closed.
        for (QWidget *view : m_app->window()->subviews()) {
            if (auto *overlay = qobject_cast<CancelOrderCommentsView *>(view))
                return overlay;
        }
        return nullptr;
    }

    void switchTo(int segment)
    {
        // Segment 1 means the in-progress button and any other number the delivered button, just
        // as anyOtherSegmentNumberSelectsTheCompletedList expects of didSelectSegment.
        UIButton *button = segment == 1 ? m_inbox->segmentMenuView()->inProgressButton()
                                        : m_inbox->segmentMenuView()->deliveredButton();
        // A real mouse click, so the button's own signal path runs rather than a direct call into
        // the inbox.
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // Done once for the whole run: the server keeps listening across tests and init only
        // clears its answers and records.
        QVERIFY(m_server.listen());
        QVERIFY(m_documents.isValid());
        // Points the documents folder at a temporary directory, so whatever the repository writes
        // stays within this run.
        DocumentsFolder::setOverridePath(m_documents.path());
        // Online by default. offline and the keyboard test switch to NotReachable only around one
        // step and switch back at once.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        // A fixed locale and the UTC default zone make formatted day labels the same on every
        // machine. scheduledDaysInEveryZone changes the device zone separately, through
        // DeviceZone.
        DateFormatter::setDefaultLocale(QStringLiteral("en_US"));
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    }

    void init()
    {
        // Clears both the scripted answers and the recorded requests, so every count in a test
        // starts from zero.
        m_server.reset();
        Repository::user().clearUserData();
        // Cancel reasons are remembered per order across overlays, as
        // failedCancelKeepsTheReasonOfThatOrder shows, so they are forgotten between tests.
        CancelOrderReasons::forgetAll();
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();
    }

    void cleanup()
    {
        // Settles before tearing down, so a late answer lands while the app still exists rather
        // than during or after its destruction.
        settle();
        // Clears any lock left by a failed test, so the next test's lock-count checks start from
        // zero.
        ActivityIndicator::shared().reset();
        m_app.reset();
        // Widgets released with deleteLater are deleted now, before the next test builds its own
        // window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Runs last, once the app and its requests are gone, so every request the test caused is
        // taken into account.
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void inProgressRoad()
    {
        const QJsonObject answer = data({order("A", true, "2030-05-03"), order("B", false),
                                         order("C", true, "2030-05-01"), order("D", true, "03/05/2030"),
                                         order("E", true, "2030-05-02")});
        // The 150 ms delay keeps the answer out while the test looks at the empty scene. The date
        // for D is written in another form, so its day does not read.
        m_server.on("GET", kInProgress, success(answer, 150));
        openInbox();
        // The indicator is up while the first load is still on its way.
        QVERIFY(ActivityIndicator::shared().isShown());
        // Both sections exist before any data arrives: section 0 for unscheduled orders, section 1
        // for scheduled ones, and the first is still empty.
        QCOMPARE(m_inbox->ordersInProgressTableView()->numberOfSections(), 2);
        QCOMPARE(m_inbox->ordersInProgressTableView()->numberOfRowsInSection(0), 0);
        settle();

        QCOMPARE(requests("GET", kInProgress), 1);
        // One request in all: opening the inbox asks for the in-progress list only, never the
        // completed list.
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(!ActivityIndicator::shared().isShown());
        // Only B is unscheduled. The other four are scheduled and sort by day, and D, whose day
        // does not read, goes last: C, E, A, D.
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"B"});
        // By delivery day; a day that does not read sorts last.
        QCOMPARE(trackingNumbers(m_inbox->scheduledOrders()), (QStringList{"C", "E", "A", "D"}));
        UITableView *table = m_inbox->ordersInProgressTableView();
        QCOMPARE(table->numberOfRowsInSection(0), 1);
        QCOMPARE(table->numberOfRowsInSection(1), 4);
        QVERIFY(table->isVisible());
        QVERIFY(!m_inbox->ordersCompletedTableView()->isVisible());
        QVERIFY(!m_inbox->errorView()->isVisible());
        // Row 0 of section 0 is B's card, built with the unscheduled cell kind, and its tracking
        // label ends with the number.
        InProgressTableViewCell *first = card(table, {0, 0});
        QVERIFY(first);
        QCOMPARE(first->reuseIdentifier(), QStringLiteral("notScheduledProgressTableViewCell"));
        QVERIFY(first->trackingIdLabel()->text().endsWith(QStringLiteral(" B")));
        // Both tables know the three card kinds before the first row is asked for.
        for (UITableView *t : {table, m_inbox->ordersCompletedTableView()}) {
            for (const char *id : {"notScheduledProgressTableViewCell", "scheduledProgressTableViewCell",
                                   "completedProgressTableViewCell"})
                QVERIFY(t->isRegistered(QString::fromLatin1(id)));
        }
        // The raw "data" object is what the store keeps.
        QCOMPARE(QJsonObject::fromVariantMap(stored(Repository::UserSpecific::inProgressOrders).toMap()), answer);
    }

    // Tab goes through the cards as they read, top to bottom, each button
    // scrolled into view as it takes the keyboard, and past the last card
    // out of sight at first.
    void cardsAreReachedByTabInReadingOrder()
    {
        // Unlike inProgressRoad, every day here reads, so the scheduled order comes from the days
        // alone.
        m_server.on("GET", kInProgress, success(data({order("A", true, "2030-05-03"), order("B", false),
                                                      order("C", true, "2030-05-01"), order("D", true, "2030-05-04"),
                                                      order("E", true, "2030-05-02")})));
        openInbox();
        settle();
        // Key events go to the active window, so the test waits for activation before the first
        // Tab.
        QVERIFY(QTest::qWaitForWindowActive(m_app->window()));
        UITableView *table = m_inbox->ordersInProgressTableView();
        QStringList cards;
        QPointer<QWidget> first;
        // At most 60 Tabs. The loop ends early when no widget has focus or when focus comes back
        // to the first widget it reached, which means one full round.
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(m_app->window()->windowHandle(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus == first)
                break;
            if (!first)
                first = focus;
            // Only card buttons inside this table's viewport are checked. Segment buttons and
            // other widgets reached by Tab are skipped.
            auto *button = qobject_cast<MVButton *>(focus);
            if (!button || !table->viewport()->isAncestorOf(button))
                continue;
            // The button's frame in viewport coordinates has to lie wholly inside the viewport, so
            // the card must have been scrolled into view as it took focus, including cards out of
            // sight at first.
            const QRect frame(button->mapTo(table->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(table->viewport()->rect().contains(frame),
                     qPrintable(button->objectName() + QStringLiteral(" out of view")));
            const QString tracking = button->order() ? button->order()->tracking_number : QString();
            // A card has several buttons, so consecutive hits on the same order collapse into one
            // entry and each card is listed once.
            if (cards.isEmpty() || cards.constLast() != tracking)
                cards << tracking;
        }
        // Unscheduled B comes first, then the scheduled cards in day order, which is the order
        // they read from top to bottom.
        QCOMPARE(cards, (QStringList{"B", "C", "E", "A", "D"}));
    }

    // Scheduled orders go by their calendar days wherever the device is: a
    // day whose midnight the zone skips, or written unpadded, sorts among
    // the others and shows on its card.
    void scheduledDaysInEveryZone_data()
    {
        // Each row names a device zone, a tested day with the days on either side, and the text
        // the card should show for the tested day.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("day");        // the tested day
        QTest::addColumn<QString>("dayBefore");
        QTest::addColumn<QString>("dayAfter");
        QTest::addColumn<QString>("card");       // the tested day on its card
        // The card column is day, month and year with zero padding, as the card prints it.
        QTest::newRow("UTC") << QByteArray("UTC") << "2026-09-06" << "2026-09-05" << "2026-09-07" << "06-09-2026";
        QTest::newRow("Santiago") << QByteArray("America/Santiago") << "2026-09-06" << "2026-09-05" << "2026-09-07"
                                  << "06-09-2026";
        QTest::newRow("Beirut") << QByteArray("Asia/Beirut") << "2027-03-28" << "2027-03-27" << "2027-03-29"
                                << "28-03-2027";
        QTest::newRow("Havana") << QByteArray("America/Havana") << "2027-03-14" << "2027-03-13" << "2027-03-15"
                                << "14-03-2027";
        // The tested day is written without padding. The test expects it to sort between its
        // neighbours all the same and to show padded on its card.
        QTest::newRow("UTC-unpadded") << QByteArray("UTC") << "2027-1-5" << "2027-01-04" << "2027-01-06"
                                      << "05-01-2027";
    }

    void scheduledDaysInEveryZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, day);
        QFETCH(QString, dayBefore);
        QFETCH(QString, dayAfter);
        QFETCH(QString, card);
        // Held until the test function ends, so the whole load, sort and layout happen under the
        // row's device zone.
        const DeviceZone device(zone);
        // The orders are sent out of order, with one day that does not read, so the expected list
        // BEFORE, DAY, AFTER, UNREAD proves the sort and the place of an unreadable day.
        m_server.on("GET", kInProgress,
                    success(data({order("AFTER", true, dayAfter), order("UNREAD", true, "someday"),
                                  order("DAY", true, day), order("BEFORE", true, dayBefore)})));
        openInbox();
        settle();
        QCOMPARE(trackingNumbers(m_inbox->scheduledOrders()), (QStringList{"BEFORE", "DAY", "AFTER", "UNREAD"}));
        // Row 1 of the scheduled section is DAY once sorted. Its card must show the date label
        // with the row's text.
        InProgressTableViewCell *shown = this->card(m_inbox->ordersInProgressTableView(), {1, 1});
        QVERIFY(shown);
        QVERIFY(shown->trackingIdLabel()->text().endsWith(QStringLiteral(" DAY")));
        QVERIFY(shown->dateLabel()->isVisible());
        QCOMPARE(shown->dateLabel()->text(), card);
    }

    // The kept copy as a dictionary, or as its answer left it: the text of
    // its object, read as the answer was.
    void completedCopyShownAtOnceThenReplaced_data()
    {
        // Two ways the completed copy may already be stored: as a variant map, or as the text of
        // the answer's object, read in the same way the answer was.
        QTest::addColumn<bool>("keptAsText");
        QTest::newRow("kept-as-dictionary") << false;
        QTest::newRow("kept-as-answer-text") << true;
    }

    void completedCopyShownAtOnceThenReplaced()
    {
        QFETCH(bool, keptAsText);
        const QJsonObject kept = data({order("OLD", true, "2030-01-01")});
        // Seeds the stored completed copy in the form the row picks, before the inbox exists.
        Repository::user().saveObject(
            keptAsText ? JsonData::fromText(QJsonDocument(kept).toJson(QJsonDocument::Compact))->toStorable()
                       : QVariant(kept.toVariantMap()),
            Repository::UserSpecific::completedOrders);
        // The in-progress list is answered at once. The completed answer waits 300 ms, so the
        // stored copy can be seen on screen before it is replaced.
        m_server.on("GET", kInProgress, success(data({order("P", false)})));
        const QJsonObject fresh = data({order("NEW1", true), order("NEW2", true)});
        m_server.on("GET", kCompleted, success(fresh, 300));
        openInbox();
        settle();

        // With a stored copy, switching shows OLD straight away and raises no indicator while the
        // fresh list loads.
        switchTo(2);
        QVERIFY(m_inbox->isOrderCompletedLoaded());
        QCOMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"OLD"});
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
        QVERIFY(!ActivityIndicator::shared().isShown());
        // The completed table has a single section, while the in-progress table has two.
        QCOMPARE(m_inbox->ordersCompletedTableView()->numberOfSections(), 1);

        // Polls until the fresh answer replaces the shown copy, then the store holds the fresh
        // "data" object.
        QTRY_COMPARE(trackingNumbers(m_inbox->completedOrders()), (QStringList{"NEW1", "NEW2"}));
        QCOMPARE(QJsonObject::fromVariantMap(stored(Repository::UserSpecific::completedOrders).toMap()), fresh);
        InProgressTableViewCell *first = card(m_inbox->ordersCompletedTableView(), {0, 0});
        // Cards in the completed table use the completed cell kind.
        QCOMPARE(first->reuseIdentifier(), QStringLiteral("completedProgressTableViewCell"));
        // The in-progress lists are untouched by the completed answer.
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"P"});
        QCOMPARE(requests("GET", kCompleted), 1);

        // Switching away and back asks for nothing.
        switchTo(1);
        switchTo(2);
        switchTo(2);
        QCOMPARE(requests("GET", kCompleted), 1);
        QCOMPARE(requests("GET", kInProgress), 1);
    }

    void failures_data()
    {
        // completed picks the list under test. storedCopyKept tells whether the seeded stored copy
        // survives the failure. For example, completed-server-text keeps its copy even though the
        // list on screen is emptied.
        QTest::addColumn<bool>("completed");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("storedCopyKept");
        // The generic message the test expects when an answer lacks the status envelope.
        const QString wrong = localized(QStringLiteral("SOMETHING_WENT_WRONG_MSG"));
        // A 204 answer reads "No orders found" and drops the stored copy for either list.
        QTest::newRow("in-progress-204") << false << ScriptedAnswer::empty(204) << "No orders found" << false;
        QTest::newRow("in-progress-server-text") << false << failure("Receiver unknown") << "Receiver unknown" << false;
        // A 200 answer with "data" but no "status" field, so it counts as neither success nor a
        // failure with the server's own words.
        QTest::newRow("in-progress-no-envelope") << false << ScriptedAnswer::json(200, QByteArray(R"({"data":{}})"))
                                                 << wrong << false;
        QTest::newRow("completed-204") << true << ScriptedAnswer::empty(204) << "No orders found" << false;
        QTest::newRow("completed-server-text") << true << failure("Try later", 500) << "Try later" << true;
        QTest::newRow("completed-no-envelope") << true << ScriptedAnswer::json(200, QByteArray(R"({"data":{}})"))
                                               << wrong << true;
    }
    void failures()
    {
        QFETCH(bool, completed);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, message);
        QFETCH(bool, storedCopyKept);
        // The store key that belongs to the list under test, seeded with KEPT before the inbox
        // opens.
        const Repository::UserSpecific key = completed ? Repository::UserSpecific::completedOrders
                                                       : Repository::UserSpecific::inProgressOrders;
        const QJsonObject previous = data({order("KEPT", true)});
        Repository::user().saveObject(QVariant(previous.toVariantMap()), key);

        if (completed) {
            m_server.on("GET", kInProgress, success(data({order("P", false)})));
            // The in-progress answer comes at once, so it settles before the switch. The delayed
            // completed answer then arrives while the stored copy is on show.
            m_server.on("GET", kCompleted, answer.after(150));
        } else {
            m_server.on("GET", kInProgress, answer.after(150));
        }
        openInbox();
        settle();
        if (completed) {
            // The stored copy shows on the switch, then the delayed failure empties the list and
            // raises the error view.
            switchTo(2);
            // The stored copy shows at once, then the failure empties the list.
            QCOMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"KEPT"});
            QTRY_VERIFY(m_inbox->errorView()->isVisible());
            // The failed list's table stays under the message, ready for a pull.
            QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
            QVERIFY(!m_inbox->ordersInProgressTableView()->isVisible());
            QVERIFY(m_inbox->completedOrders().isEmpty());
            QCOMPARE(m_inbox->ordersCompletedTableView()->numberOfRowsInSection(0), 0);
            QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"P"});
        } else {
            // The in-progress failure has been handled after settle: the error view is up and both
            // in-progress lists are empty.
            QVERIFY(m_inbox->errorView()->isVisible());
            QVERIFY(m_inbox->notScheduledOrders().isEmpty() && m_inbox->scheduledOrders().isEmpty());
            QCOMPARE(m_inbox->ordersInProgressTableView()->numberOfRowsInSection(1), 0);
        }
        QCOMPARE(m_inbox->errorMessageLabel()->text(), message);
        // Whether the store still holds the seeded copy depends on the row, not on which list
        // failed.
        QCOMPARE(stored(key).isValid(), storedCopyKept);
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void aFailedFirstCompletedLoadCanBePulledAgain()
    {
        m_server.on("GET", kInProgress, success(data({order("P", false)})));
        // The third argument limits this failure to one request. Later completed requests get the
        // success registered after it, which is why the pull below sees DONE.
        m_server.on("GET", kCompleted, failure("Busy"), 1);
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        openInbox();
        settle();
        switchTo(2);
        // Right after the switch, with no stored copy and the answer still out, neither table is
        // visible.
        QVERIFY(!m_inbox->ordersInProgressTableView()->isVisible());
        QVERIFY(!m_inbox->ordersCompletedTableView()->isVisible());
        settle();
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), QStringLiteral("Busy"));
        // Even after the failure the completed table is shown behind the error view, so there is
        // something to pull.
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());

        QWidget *viewport = m_inbox->ordersCompletedTableView()->viewport();
        // Presses at y 20 and drags down in eight steps of 15, releasing at y 140, which is a 120
        // pixel pull on the viewport.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 20));
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(viewport, QPoint(100, 20 + 15 * step));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(100, 140));
        settle();
        // The pull sent a second completed request, and its success replaces the error view with
        // DONE.
        QCOMPARE(requests("GET", kCompleted), 2);
        QCOMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"DONE"});
        QVERIFY(!m_inbox->errorView()->isVisible());
    }

    void offline_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("in-progress") << false;
        QTest::newRow("completed") << true;
    }
    void offline()
    {
        QFETCH(bool, completed);
        const Repository::UserSpecific key = completed ? Repository::UserSpecific::completedOrders
                                                       : Repository::UserSpecific::inProgressOrders;
        // Seeds KEPT under the key of the list under test, before the inbox opens.
        Repository::user().saveObject(QVariant(data({order("KEPT", true)}).toVariantMap()), key);
        m_server.on("GET", kInProgress, success(data({order("P", false)})));
        openInbox();
        settle();
        // Offline only while the request is triggered. Online status is restored at once, so later
        // steps and tests are not affected.
        Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        // The completed row triggers by switching segments, the in-progress row by firing the
        // refresh control as a pull would.
        if (completed)
            switchTo(2);
        else
            m_inbox->orderInprogressRefreshControl()->sendValueChanged();
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        // Answered at once, indicator shown and hidden again.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), localized(QStringLiteral("NO_INTERNET_CONNECTION")));
        // The stored copy survives going offline on the completed list but not on the in-progress
        // list.
        QCOMPARE(stored(key).isValid(), completed);
        QVERIFY(!m_inbox->orderInprogressRefreshControl()->isRefreshing());
        // Only the first in-progress request reached the server: the offline attempt sent nothing.
        QCOMPARE(m_server.requestCount(), 1);
    }

    void lateAnswerAfterTheInboxHasGone()
    {
        const QJsonObject answer = data({order("LATE", false)});
        // A 400 ms delay, so the inbox can be released while the answer is still on its way.
        m_server.on("GET", kInProgress, success(answer, 400));
        openInbox();
        QVERIFY(ActivityIndicator::shared().isShown());
        // A new root releases the navigation controller and, with it, the inbox. Flushing deferred
        // deletes makes the guarded pointer read null before the answer comes.
        m_app->window()->setRootViewController(new UIViewController);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(m_inbox.isNull());
        // The answer still arrives and is handled: the indicator comes down and the store takes
        // the list, even though no inbox is left to show it.
        settle();
        QVERIFY(!ActivityIndicator::shared().isShown());
        QCOMPARE(QJsonObject::fromVariantMap(stored(Repository::UserSpecific::inProgressOrders).toMap()), answer);
    }

    void answerGoesToItsOwnList()
    {
        // The in-progress answer comes late, after a switch to the completed list.
        m_server.on("GET", kInProgress, success(data({order("IP1", false), order("IP2", true, "2030-01-02")}), 600), 1);
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        openInbox();
        // Switching right after opening, so the completed request goes out while the in-progress
        // answer is pending.
        switchTo(2);
        QTRY_COMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"DONE"});
        // Each answer fills only its own list: IP1 reaches the unscheduled in-progress list, and
        // the completed list keeps DONE.
        QTRY_COMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"IP1"});
        settle();
        QCOMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"DONE"});
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
        QVERIFY(!m_inbox->ordersInProgressTableView()->isVisible());
        QCOMPARE(m_inbox->ordersCompletedTableView()->numberOfRowsInSection(0), 1);

        // Back on in-progress, the late answer is already in the table, in two sections, with no
        // error view.
        switchTo(1);
        UITableView *table = m_inbox->ordersInProgressTableView();
        QVERIFY(table->isVisible());
        QVERIFY(!m_inbox->errorView()->isVisible());
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(table->numberOfRowsInSection(0), 1);
        QCOMPARE(table->numberOfRowsInSection(1), 1);
        QCOMPARE(card(table, {0, 0})->reuseIdentifier(), QStringLiteral("notScheduledProgressTableViewCell"));
        // One request per list: the switch back used the list that had already arrived.
        QCOMPARE(m_server.requestCount(), 2);
    }

    void completedAnswerAfterSwitchingBack_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("completed");
        // An empty messageOnSwitch means the completed list shows no error view once the user
        // comes back to it.
        QTest::addColumn<QString>("messageOnSwitch"); // empty: no error view on the completed list
        QTest::newRow("orders") << success(data({order("DONE", true)}), 500) << QStringList{"DONE"} << QString();
        QTest::newRow("no-content") << ScriptedAnswer::empty(204).after(500) << QStringList{}
                                    << QStringLiteral("No orders found");
        QTest::newRow("server-text") << failure("Try later").after(500) << QStringList{}
                                     << QStringLiteral("Try later");
    }
    void completedAnswerAfterSwitchingBack()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, completed);
        QFETCH(QString, messageOnSwitch);
        m_server.on("GET", kInProgress, success(data({order("P", false)})));
        // One completed request only, held 500 ms, so the user switches back to in-progress before
        // it lands.
        m_server.on("GET", kCompleted, answer, 1);
        openInbox();
        settle();
        switchTo(2);
        // Without a stored copy the completed list waits behind the indicator.
        QVERIFY(ActivityIndicator::shared().isShown());
        QVERIFY(m_inbox->completedOrders().isEmpty());
        // Switching back while the completed answer is still pending shows the in-progress table
        // straight away.
        switchTo(1);
        QVERIFY(m_inbox->ordersInProgressTableView()->isVisible());
        settle();

        // The completed answer fills its own list; the in-progress list stays on screen.
        QCOMPARE(trackingNumbers(m_inbox->completedOrders()), completed);
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"P"});
        QVERIFY(m_inbox->ordersInProgressTableView()->isVisible());
        QVERIFY(!m_inbox->ordersCompletedTableView()->isVisible());
        // A completed failure does not raise the error view over the in-progress list.
        QVERIFY(!m_inbox->errorView()->isVisible());
        QCOMPARE(card(m_inbox->ordersInProgressTableView(), {0, 0})->reuseIdentifier(),
                 QStringLiteral("notScheduledProgressTableViewCell"));

        // Back on the completed list: what arrived is shown, nothing is asked again.
        switchTo(2);
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
        QVERIFY(!m_inbox->ordersInProgressTableView()->isVisible());
        QCOMPARE(m_inbox->ordersCompletedTableView()->numberOfRowsInSection(0), int(completed.size()));
        // On return, the completed list shows its rows and, for the failing rows, the error
        // message kept from the answer, with no new request.
        QCOMPARE(m_inbox->errorView()->isVisible(), !messageOnSwitch.isEmpty());
        if (!messageOnSwitch.isEmpty())
            QCOMPARE(m_inbox->errorMessageLabel()->text(), messageOnSwitch);
        QCOMPARE(requests("GET", kCompleted), 1);
        QCOMPARE(requests("GET", kInProgress), 1);
    }

    void anyOtherSegmentNumberSelectsTheCompletedList()
    {
        m_server.on("GET", kInProgress, success(data({order("P", false)})));
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        openInbox();
        settle();
        // Segment 3 is neither 1 nor 2, yet it selects the completed view and sends its request.
        m_inbox->didSelectSegment(3);
        QVERIFY(m_inbox->orderViewType() == MyOrdersViewType::Completed);
        settle();
        QCOMPARE(requests("GET", kCompleted), 1);
        QVERIFY(m_inbox->ordersCompletedTableView()->isVisible());
        // The selected segment tapped again asks for nothing.
        m_inbox->didSelectSegment(0);
        m_inbox->didSelectSegment(2);
        QCOMPARE(requests("GET", kCompleted), 1);
    }

    void failureForTheOtherListStaysOffScreen()
    {
        // The in-progress failure is delayed 500 ms and served once. The switch below makes it
        // land while the completed list is on screen.
        m_server.on("GET", kInProgress, failure("In-progress trouble").after(500), 1);
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        openInbox();
        switchTo(2);
        settle();
        // The in-progress failure stays off screen while the completed list is shown.
        QVERIFY(!m_inbox->errorView()->isVisible());
        QCOMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"DONE"});
        switchTo(1);
        // Switching back shows the error kept for the in-progress list, with the server's words.
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), QStringLiteral("In-progress trouble"));
    }

    void emptySuccessSaysNoOrdersFound()
    {
        // The first in-progress request fails, the second returns an empty list, and that empty
        // success is what the refresh below gets.
        m_server.on("GET", kInProgress, failure("Server busy"), 1);
        m_server.on("GET", kInProgress, success(data({})));
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        openInbox();
        settle();
        QCOMPARE(m_inbox->errorMessageLabel()->text(), QStringLiteral("Server busy"));

        // Fires the refresh control as a pull would: a second request, and the spinner stops once
        // it is answered.
        m_inbox->orderInprogressRefreshControl()->sendValueChanged();
        settle();
        QCOMPARE(requests("GET", kInProgress), 2);
        QVERIFY(!m_inbox->orderInprogressRefreshControl()->isRefreshing());
        QVERIFY(m_inbox->errorView()->isVisible());
        // An empty success still shows the error view, now with "No orders found" in place of the
        // earlier failure text.
        QCOMPARE(m_inbox->errorMessageLabel()->text(), QStringLiteral("No orders found"));

        // The completed list has orders, so the error view hides there and comes back with the
        // same text on return to in-progress.
        switchTo(2);
        settle();
        QVERIFY(!m_inbox->errorView()->isVisible());
        switchTo(1);
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), QStringLiteral("No orders found"));
    }

    // Both lists lie on the screen titled "My Orders": a screen reader tells
    // them apart by the segment each stands for.
    void listsAreNamedAfterTheirSegments()
    {
        // An empty in-progress list is enough: the names are checked on the tables themselves, not
        // on their rows.
        m_server.on("GET", kInProgress, success(data({})));
        openInbox();
        settle();
        const auto nameOf = [](QWidget *list) {
            // Reads the name a screen reader would announce for each table, through its accessible
            // interface.
            return QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name);
        };
        QCOMPARE(nameOf(m_inbox->ordersInProgressTableView()), localized(QStringLiteral("In Progress")));
        QCOMPARE(nameOf(m_inbox->ordersCompletedTableView()), localized(QStringLiteral("Completed")));
    }

    void pullingTheTableReloadsTheSelectedList()
    {
        m_server.on("GET", kInProgress, success(data({order("A", false)})));
        // The completed path answers B once, then B2, so the refresh below can be told apart from
        // the first load.
        m_server.on("GET", kCompleted, success(data({order("B", true)})), 1);
        m_server.on("GET", kCompleted, success(data({order("B2", true)})));
        openInbox();
        settle();
        QCOMPARE(m_inbox->orderInprogressRefreshControl()->attributedTitle(), QStringLiteral("Pull to refresh"));

        QWidget *viewport = m_inbox->ordersInProgressTableView()->viewport();
        // A 120 pixel drag down in eight 15 pixel steps from near the top of the viewport, the
        // same gesture aFailedFirstCompletedLoadCanBePulledAgain uses.
        const QPoint start(100, 20);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(viewport, start + QPoint(0, 15 * step));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 120));
        // The control is refreshing as soon as the drag is released, before the request is
        // answered.
        QVERIFY(m_inbox->orderInprogressRefreshControl()->isRefreshing());
        QTRY_COMPARE(requests("GET", kInProgress), 2);
        settle();
        QVERIFY(!m_inbox->orderInprogressRefreshControl()->isRefreshing());

        switchTo(2);
        settle();
        // Fires the completed list's refresh control, named as it stands. Only the completed list
        // is asked for again.
        m_inbox->orderCompletdRefreshControl()->sendValueChanged();
        QTRY_COMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"B2"});
        QVERIFY(!m_inbox->orderCompletdRefreshControl()->isRefreshing());
        QCOMPARE(requests("GET", kCompleted), 2);
        // Two requests per list in all: each refresh reloaded only the selected list.
        QCOMPARE(requests("GET", kInProgress), 2);
    }

    void refreshFlagOnAppearance_data()
    {
        // flag is what the store holds before the inbox comes back into view. expectedRequests and
        // flagAfter are the in-progress requests it causes and the stored value it leaves.
        QTest::addColumn<QVariant>("flag");
        QTest::addColumn<bool>("completedSelected");
        QTest::addColumn<int>("expectedRequests");
        QTest::addColumn<QVariant>("flagAfter");
        // Only a boolean true reloads, and it is reset to false. False, an absent flag and the
        // text "true" send nothing and stay as they were.
        QTest::newRow("true-reloads") << QVariant(true) << false << 1 << QVariant(false);
        QTest::newRow("false-nothing") << QVariant(false) << false << 0 << QVariant(false);
        QTest::newRow("absent-nothing") << QVariant() << false << 0 << QVariant();
        QTest::newRow("text-nothing") << QVariant(QStringLiteral("true")) << false << 0
                                      << QVariant(QStringLiteral("true"));
        // With the completed list selected, a true flag sends nothing and stays set.
        QTest::newRow("completed-selected-waits") << QVariant(true) << true << 0 << QVariant(true);
    }
    void refreshFlagOnAppearance()
    {
        QFETCH(QVariant, flag);
        QFETCH(bool, completedSelected);
        QFETCH(int, expectedRequests);
        QFETCH(QVariant, flagAfter);
        m_server.on("GET", kInProgress, success(data({order("A", false)})));
        m_server.on("GET", kCompleted, success(data({order("B", true)})));
        openInbox();
        settle();
        if (completedSelected) {
            switchTo(2);
            settle();
        }
        // Another screen goes on top, then the inbox comes back into view.
        Repository::user().removeObjectForKey(Repository::UserSpecific::refreshInprogressOrder);
        if (flag.isValid())
            Repository::user().saveObject(flag, Repository::UserSpecific::refreshInprogressOrder);
        const int before = requests("GET", kInProgress);
        // Pushing a screen and popping it without animation makes the inbox appear again, which is
        // when the flag is read.
        m_nav->pushViewController(new UIViewController, false);
        m_nav->popViewController(false);
        settle();
        QCOMPARE(requests("GET", kInProgress) - before, expectedRequests);
        // A completed request happens only through the switch in the completed-selected row;
        // coming back into view never asks for the completed list.
        QCOMPARE(m_server.requests("GET", kCompleted).size(), completedSelected ? 1 : 0);
        QCOMPARE(stored(Repository::UserSpecific::refreshInprogressOrder), flagAfter);
    }

    void notificationReloadsOnlyALiveInbox()
    {
        m_server.on("GET", kInProgress, success(data({order("A", false)})));
        // The completed path answers B once, then B2, so the notification's reload shows as a
        // change of list.
        m_server.on("GET", kCompleted, success(data({order("B", true)})), 1);
        m_server.on("GET", kCompleted, success(data({order("B2", true)})));
        openInbox();
        settle();
        // The raw name of the schedule notification the inbox listens for.
        const QString name = PostNotificationName(PostNotificationName::scheduleNotification).rawValue();
        // Nobody asked for the reload: it waits under no indicator.
        NotificationCenter::defaultCenter().post(name);
        // Checked at once: the reload runs without locking the indicator.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QTRY_COMPARE(requests("GET", kInProgress), 2);
        switchTo(2);
        settle();
        // With the completed list selected, the same notification reloads the completed list
        // instead.
        NotificationCenter::defaultCenter().post(name);
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QTRY_COMPARE(trackingNumbers(m_inbox->completedOrders()), QStringList{"B2"});
        QCOMPARE(requests("GET", kCompleted), 2);

        // A new root (sign-out) releases the inbox; it no longer listens.
        m_app->window()->setRootViewController(new UIViewController);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(m_inbox.isNull());
        NotificationCenter::defaultCenter().post(name);
        // Four requests in all, two per list, so the post after the release added none.
        QCOMPARE(m_server.requestCount(), 4);
    }

    void scheduleWithoutSoNumberShowsAlert()
    {
        // An unscheduled order with an empty SO number. Its card's right button is the schedule
        // action.
        m_server.on("GET", kInProgress, success(data({order("TN1", false, QString(), QString())})));
        openInbox();
        settle();
        InProgressTableViewCell *first = card(m_inbox->ordersInProgressTableView(), {0, 0});
        QTest::mouseClick(first->rightButton(), Qt::LeftButton);
        UIAlertController *alert = lastAlert();
        QVERIFY(alert);
        // The alert reports the missing information, and the navigation stack still holds only the
        // inbox.
        QCOMPARE(alert->message(), localized(QStringLiteral("Order Information missing")));
        QCOMPARE(m_nav->viewControllers().size(), 1);
        // Answers the alert so no alert is left presented when cleanup runs.
        alert->triggerAction(QStringLiteral("Okay"));
    }

    void scheduleAndRescheduleOpenTheLocationScreen_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<QString>("button");
        // An unscheduled card schedules through its right button, a scheduled card reschedules
        // through its middle button.
        QTest::newRow("schedule") << false << "rightButton";
        QTest::newRow("reschedule") << true << "middleButton";
    }
    void scheduleAndRescheduleOpenTheLocationScreen()
    {
        QFETCH(bool, scheduled);
        QFETCH(QString, button);
        // An empty tracking number, a chosen SO number and a changed address, so the comparison
        // below shows that these values travel unchanged.
        QJsonObject raw = order("", scheduled, scheduled ? "2030-01-01" : "", "SO-77");
        raw["delivery_address_line"] = "Way 4";
        m_server.on("GET", kInProgress, success(data({raw})));
        openInbox();
        settle();
        // Unscheduled orders sit in section 0, scheduled ones in section 1.
        InProgressTableViewCell *first = card(m_inbox->ordersInProgressTableView(), {scheduled ? 1 : 0, 0});
        QTest::mouseClick(first->findChild<MVButton *>(button), Qt::LeftButton);
        QTRY_COMPARE(m_nav->viewControllers().size(), 2);
        auto *location = qobject_cast<ScheduleLocationSelectionViewController *>(m_nav->topViewController());
        QVERIFY(location);
        const std::optional<Order> order = location->router()->dataDestination()->scheduledOrder();
        QVERIFY(order);
        // Every value of the card's order travels, the flag included.
        QCOMPARE(JsonMapper::toJsonObject(*order), raw);
    }

    void trackOpensTheTrackingScreenWithTheNumber()
    {
        // A scheduled order, whose card's right button opens tracking.
        m_server.on("GET", kInProgress, success(data({order("TN-5", true, "2030-01-01")})));
        // The tracking screen asks for the order's status. A scripted failure answers it, so the
        // request is not left unexpected.
        m_server.on("GET", "/track/TN-5/status/", failure("No history"));
        openInbox();
        settle();
        InProgressTableViewCell *first = card(m_inbox->ordersInProgressTableView(), {1, 0});
        QTest::mouseClick(first->rightButton(), Qt::LeftButton);
        QTRY_COMPARE(m_nav->viewControllers().size(), 2);
        auto *tracking = qobject_cast<TrackingOrderTimelineViewController *>(m_nav->topViewController());
        QVERIFY(tracking);
        QVERIFY(tracking->router());
        QVERIFY(tracking->router()->dataDestination());
        // The tracking screen's router receives the card's tracking number.
        QCOMPARE(tracking->router()->dataDestination()->orderTrackingNumber(), std::optional<QString>(u"TN-5"_qs));
        QTRY_COMPARE(requests("GET", "/track/TN-5/status/"), 1);
        settle();
        // Answers any alert the failed status request raised, so none is left for cleanup.
        if (UIAlertController *alert = lastAlert())
            alert->triggerAction(QStringLiteral("Okay"));
    }

    void cancelWithAReason_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        // An empty alertMessage means no alert. reloadsAtOnce is whether the in-progress list is
        // asked for again after the answer; reloadsOnOk is whether answering the alert asks again.
        QTest::addColumn<QString>("alertMessage"); // empty: no alert
        QTest::addColumn<bool>("reloadsAtOnce");
        QTest::addColumn<bool>("reloadsOnOk");
        // Saved: the list is asked for again at once, whether or not there
        // is anything to tell, and the alert only tells.
        QTest::newRow("success-with-message")
            << success(QJsonObject{{"message", "Order cancelled"}}) << "Order cancelled" << true << false;
        // Success without "data" reloads the list but raises no alert.
        QTest::newRow("success-without-data") << ScriptedAnswer::json(200, QByteArray(R"({"status":"success"})")) << ""
                                              << true << false;
        QTest::newRow("success-without-message") << success(QJsonObject{}) << "" << true << false;
        // A refusal shows the server's words and leaves the list as it is.
        QTest::newRow("server-refuses") << failure("Already dispatched") << "Already dispatched" << false << false;
        // Sent, its answer cut short: perhaps cancelled, and so asked for again.
        QTest::newRow("answer-lost") << success(QJsonObject{{"message", "Order cancelled"}}).resetMidBody()
                                     << localized(QStringLiteral("CHANGE_MAY_BE_SAVED_MSG")) << true << false;
        // Adds one row for each shared no-success answer with its expected message. None of them
        // reloads.
        for (const SceneTest::NoSuccessAnswer &row : SceneTest::noSuccessAnswers())
            QTest::newRow(row.tag.constData()) << row.answer << row.message << false << false;
    }
    void cancelWithAReason()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, alertMessage);
        QFETCH(bool, reloadsAtOnce);
        QFETCH(bool, reloadsOnOk);
        // TN-9 is scheduled, so it sits at row 0 of section 1. TN-8 fills section 0.
        m_server.on("GET", kInProgress, success(data({order("TN-9", true, "2030-01-01"), order("TN-8", false)})));
        m_server.on("POST", "/cancel/TN-9/", answer);
        openInbox();
        settle();

        // The left button of the scheduled card opens the cancel overlay.
        InProgressTableViewCell *scheduledCard = card(m_inbox->ordersInProgressTableView(), {1, 0});
        QTest::mouseClick(scheduledCard->leftButton(), Qt::LeftButton);
        QPointer<CancelOrderCommentsView> overlay = cancelOverlay();
        QVERIFY(overlay);
        // The overlay covers the whole window.
        QCOMPARE(overlay->geometry(), m_app->window()->rect());
        QTest::keyClicks(overlay->userInputField(), QStringLiteral("Not at home"));
        QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(requests("POST", "/cancel/TN-9/"), 1);
        const RecordedRequest sent = m_server.requests("POST", "/cancel/TN-9/").first();
        // The reason typed in the overlay is posted as the "comments" field of the JSON body.
        QCOMPARE(sent.jsonBody(), (QJsonObject{{"comments", "Not at home"}}));
        // Waits for the cancel's wait to end, then for any reload it started, before looking for
        // an alert.
        QTRY_COMPARE(ActivityIndicator::shared().lockCount(), 0);
        settle();

        UIAlertController *alert = lastAlert();
        QCOMPARE(alert != nullptr, !alertMessage.isEmpty());
        // At this point only the reload caused by the answer itself can have been sent.
        QCOMPARE(requests("GET", kInProgress), reloadsAtOnce ? 2 : 1);
        if (alert) {
            QCOMPARE(alert->message(), alertMessage);
            // The alert's title is an empty string, not a null one, and the alert has a single
            // action.
            QVERIFY(!alert->alertTitle().isNull() && alert->alertTitle().isEmpty());
            QCOMPARE(alert->actions().size(), 1);
            // Triggers that action by its own title. The count after it adds a request only where
            // reloadsOnOk is set.
            QVERIFY(alert->triggerAction(alert->actions().constFirst().title));
            settle();
            QCOMPARE(requests("GET", kInProgress), (reloadsAtOnce ? 2 : 1) + (reloadsOnOk ? 1 : 0));
        }
    }

    // The cancel is told as its answer comes; the list asked for again
    // after it is a wait of its own, in place (the pull's indicator, no
    // wait over the window). When that list fails, the orders on show stay,
    // and so does their copy in the store: they are the latest the server
    // gave. The list says so above them, in words that name it, until its
    // next answer (F5, a pull) replaces them.
    void aListAfterACancelThatFailsKeepsTheOrders_data()
    {
        // Each row is a way for the reload after a cancel to fail: server words with 503, an HTML
        // page, a body cut short, and a refusal.
        QTest::addColumn<ScriptedAnswer>("list");
        QTest::newRow("503-with-the-servers-words") << failure("Busy, try again", 503);
        QTest::newRow("503-with-a-page") << ScriptedAnswer::raw(503, "<html><h1>Service Unavailable</h1></html>", "text/html");
        QTest::newRow("reset-mid-body") << success(data({order("TN-8", false)})).resetMidBody();
        QTest::newRow("refused-with-the-servers-words") << failure("Receiver unknown");
    }
    void aListAfterACancelThatFailsKeepsTheOrders()
    {
        QFETCH(ScriptedAnswer, list);
        // Three in-progress answers in turn: the first load, the row's failing reload held back
        // until released, then a list without TN-9 for the later refresh.
        const ScriptedAnswer before = success(data({order("TN-9", true, "2030-01-01"), order("TN-8", false)}));
        m_server.on("GET", kInProgress, before, 1);
        m_server.on("GET", kInProgress, list.heldBack(), 1);
        m_server.on("GET", kInProgress, success(data({order("TN-8", false)})));
        m_server.on("POST", "/cancel/TN-9/", success(QJsonObject{{"message", "Order cancelled"}}));
        openInbox();
        settle();
        // The stored copy after the first load. A failing reload must leave it untouched.
        const QVariant storedBefore = stored(Repository::UserSpecific::inProgressOrders);
        QVERIFY(storedBefore.isValid());

        QTest::mouseClick(card(m_inbox->ordersInProgressTableView(), {1, 0})->leftButton(), Qt::LeftButton);
        QTest::keyClicks(cancelOverlay()->userInputField(), QStringLiteral("Not at home"));
        QTest::mouseClick(cancelOverlay()->confirmButton(), Qt::LeftButton);
        // Told at once, the list still out: no wait over the window for it.
        QTRY_VERIFY(lastAlert());
        QCOMPARE(lastAlert()->message(), QStringLiteral("Order cancelled"));
        // Waits until the server is actually holding the reload, so the checks below see it in
        // flight.
        QTRY_COMPARE(m_server.heldBackCount("GET", kInProgress), 1);
        // The reload runs in place: no indicator lock over the window, only the in-progress
        // refresh control spinning.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());
        QVERIFY(m_inbox->orderInprogressRefreshControl()->isRefreshing());

        // Releasing returns how many held requests went out, here one.
        QCOMPARE(m_server.release("GET", kInProgress), 1);
        settle();
        QVERIFY(!m_inbox->orderInprogressRefreshControl()->isRefreshing());
        // The orders on show and the store are exactly as before the cancel, and the error view
        // stays hidden.
        QCOMPARE(trackingNumbers(m_inbox->scheduledOrders()), QStringList{"TN-9"});
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"TN-8"});
        QCOMPARE(stored(Repository::UserSpecific::inProgressOrders), storedBefore);
        QVERIFY(!m_inbox->errorView()->isVisible());
        // The notice above the list says that it was not updated.
        QVERIFY(m_inbox->listNoticeView()->isVisible());
        QCOMPARE(m_inbox->listNoticeLabel()->text(), localized(QStringLiteral("Order_List_Not_Updated")));
        // The alert stays until it is answered; nothing else was shown.
        QCOMPARE(UIAlertController::presentedAlerts(m_app->window()).size(), 1);
        QVERIFY(lastAlert()->triggerAction(localized(QStringLiteral("Ok_Button"))));

        // Asked for again, the list comes, and the notice goes.
        m_inbox->orderInprogressRefreshControl()->sendValueChanged();
        settle();
        QVERIFY(!m_inbox->listNoticeView()->isVisible());
        QCOMPARE(trackingNumbers(m_inbox->scheduledOrders()), QStringList{});
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), QStringList{"TN-8"});
        QCOMPARE(requests("GET", kInProgress), 3);
    }

    // The notice is the in-progress list's: it shows with that list only.
    void aListsNoticeShowsWithItsListOnly()
    {
        // Both orders are unscheduled, so TN-9 is row 0 of section 0. The reload after the cancel
        // gets the 503.
        m_server.on("GET", kInProgress, success(data({order("TN-9", false), order("TN-8", false)})), 1);
        m_server.on("GET", kInProgress, failure("Busy, try again", 503), 1);
        m_server.on("GET", kCompleted, success(data({order("DONE", true)})));
        // Success with an empty "data", so there is nothing to tell and no alert, and the notice
        // shows as soon as the reload fails.
        m_server.on("POST", "/cancel/TN-9/", success(QJsonObject{}));
        openInbox();
        settle();
        QTest::mouseClick(card(m_inbox->ordersInProgressTableView(), {0, 0})->leftButton(), Qt::LeftButton);
        QTest::keyClicks(cancelOverlay()->userInputField(), QStringLiteral("Not at home"));
        QTest::mouseClick(cancelOverlay()->confirmButton(), Qt::LeftButton);
        settle();
        // Saved with nothing to tell: no alert, the notice at once.
        QVERIFY(!lastAlert());
        QVERIFY(m_inbox->listNoticeView()->isVisible());
        // The notice hides on the completed segment and shows again on return, with the orders it
        // kept.
        switchTo(2);
        settle();
        QVERIFY(!m_inbox->listNoticeView()->isVisible());
        switchTo(1);
        QVERIFY(m_inbox->listNoticeView()->isVisible());
        QCOMPARE(trackingNumbers(m_inbox->notScheduledOrders()), (QStringList{"TN-9", "TN-8"}));
    }

    // Asking again after a failed cancel shows the reason given for that
    // order; a cancel that went through forgets it; another order's
    // overlay starts empty.
    void failedCancelKeepsTheReasonOfThatOrder_data()
    {
        // kept is whether the overlay for TN-9 shows the earlier reason again after this answer.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("kept");
        // Failures keep the reason, and so does the first shared no-success answer. Cancels that
        // succeed forget it.
        QTest::newRow("no-connection") << ScriptedAnswer::drop() << true;
        QTest::newRow("server-refuses") << failure("Already dispatched") << true;
        QTest::newRow("success-under-500") << SceneTest::noSuccessAnswers().first().answer << true;
        QTest::newRow("success-with-message") << success(QJsonObject{{"message", "Order cancelled"}}) << false;
        QTest::newRow("success-without-data") << ScriptedAnswer::json(200, QByteArray(R"({"status":"success"})"))
                                              << false;
    }
    void failedCancelKeepsTheReasonOfThatOrder()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, kept);
        m_server.on("GET", kInProgress, success(data({order("TN-9", true, "2030-01-01"), order("TN-8", false)})));
        m_server.on("POST", "/cancel/TN-9/", answer);
        openInbox();
        settle();
        UITableView *table = m_inbox->ordersInProgressTableView();

        QTest::mouseClick(card(table, {1, 0})->leftButton(), Qt::LeftButton);
        QTest::keyClicks(cancelOverlay()->userInputField(), QStringLiteral("Not at home"));
        QTest::mouseClick(cancelOverlay()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(requests("POST", "/cancel/TN-9/"), 1);
        settle();
        // Some answers raise an alert. It is answered so the overlay can be opened again.
        if (UIAlertController *alert = lastAlert())
            QVERIFY(alert->triggerAction(alert->actions().first().title));
        settle();
        QTRY_VERIFY(!lastAlert());

        // The same card again: the reason is there only if it was kept, and confirm is enabled
        // only with a reason present.
        QTest::mouseClick(card(table, {1, 0})->leftButton(), Qt::LeftButton);
        QPointer<CancelOrderCommentsView> overlay = cancelOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->userInputField()->text(), kept ? QStringLiteral("Not at home") : QString());
        QCOMPARE(overlay->confirmButton()->isEnabled(), kept);
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(overlay.isNull());

        // TN-8's card in section 0: its overlay starts empty whatever was kept for TN-9.
        QTest::mouseClick(card(table, {0, 0})->leftButton(), Qt::LeftButton);
        overlay = cancelOverlay();
        QVERIFY(overlay);
        QCOMPARE(overlay->userInputField()->text(), QString());
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(overlay.isNull());

        // Dismissed, the overlay still shows that reason when asked again.
        QTest::mouseClick(card(table, {1, 0})->leftButton(), Qt::LeftButton);
        QCOMPARE(cancelOverlay()->userInputField()->text(), kept ? QStringLiteral("Not at home") : QString());
        QTest::mouseClick(cancelOverlay()->cancelButton(), Qt::LeftButton);
    }

    // With the keyboard alone: a cancel that fails, or a reason left blank,
    // ends in an alert; answered, it gives the keyboard back to the card's
    // Cancel, where it was when the reason was asked for.
    // A cancel whose answer was lost may have been saved: its list is asked
    // for again, and the keyboard comes back to the card all the same.
    void keyboardComesBackToTheCardAfterAFailedCancel_data()
    {
        // offline cuts the network around the confirm. listAskedAgain is whether the in-progress
        // list is asked for again afterwards.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("listAskedAgain");
        QTest::newRow("server-refuses") << failure("Already dispatched") << QStringLiteral("Not at home") << false
                                        << false;
        // No connection: nothing reaches the server, so a default answer stands in the row.
        QTest::newRow("no-connection") << ScriptedAnswer() << QStringLiteral("Not at home") << true << false;
        QTest::newRow("answer-lost") << ScriptedAnswer::drop() << QStringLiteral("Not at home") << false << true;
        // With a blank reason the cancel path is never registered (see below), so any post would
        // be unexpected.
        QTest::newRow("blank-reason") << failure("never sent") << QString() << false << false;
    }
    void keyboardComesBackToTheCardAfterAFailedCancel()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, reason);
        QFETCH(bool, offline);
        QFETCH(bool, listAskedAgain);
        m_server.on("GET", kInProgress, success(data({order("TN-9", true, "2030-01-01"), order("TN-8", false)})));
        // A post is scripted only when a reason will be typed.
        if (!reason.isEmpty())
            m_server.on("POST", "/cancel/TN-9/", answer);
        openInbox();
        settle();
        UIWindow *window = m_app->window();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Guarded pointer to the scheduled card's Cancel button. The check near the end proves it
        // outlived the whole exchange.
        QPointer<UIButton> cancel = card(m_inbox->ordersInProgressTableView(), {1, 0})->leftButton();
        // Focus arrives as if by Tab, then Space on the window presses the button, with no mouse
        // involved.
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        QVERIFY(cancelOverlay());
        // Opening the overlay moves focus into its reason field.
        QTRY_COMPARE(QApplication::focusWidget(), cancelOverlay()->userInputField());
        // Typed through the window one key at a time. The reasons here are plain ASCII, so
        // toLatin1 keeps each character.
        for (const QChar c : reason)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        // Offline only for the Return that confirms, so only the cancel request meets the cut
        // network.
        if (offline)
            Reachability::setStatusProvider([] { return Reachability::Status::NotReachable; });
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        if (!reason.isEmpty() && !offline)
            QTRY_COMPARE(requests("POST", "/cancel/TN-9/"), 1);
        settle();
        // The alert appears and the overlay closes, and focus sits inside the alert.
        QTRY_VERIFY(lastAlert());
        QTRY_VERIFY(!cancelOverlay());
        QVERIFY(lastAlert()->isAncestorOf(QApplication::focusWidget()));
        // Return answers the alert, and focus goes back to the card's Cancel button.
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!lastAlert());
        settle();
        QVERIFY(cancel);
        QCOMPARE(QApplication::focusWidget(), card(m_inbox->ordersInProgressTableView(), {1, 0})->leftButton());
        // Only the answer-lost row asks for the list a second time.
        QCOMPARE(requests("GET", kInProgress), listAskedAgain ? 2 : 1);
    }

    void blankReasonIsNeverSent_data()
    {
        QTest::addColumn<QString>("reason");
        // "delegate" calls the overlay delegate's confirm directly with the reason, skipping
        // typing and buttons.
        QTest::addColumn<QString>("how"); // "button", "return" or "delegate" (the overlay's call itself)
        QTest::newRow("spaces-by-button") << QStringLiteral("   ") << QStringLiteral("button");
        QTest::newRow("spaces-by-return") << QStringLiteral("   ") << QStringLiteral("return");
        // The ideographic space is blank too, even though it lies beyond Latin-1.
        QTest::newRow("ideographic-space") << QStringLiteral("\u3000") << QStringLiteral("button");
        QTest::newRow("empty-by-return") << QString() << QStringLiteral("return");
        QTest::newRow("empty") << QString() << QStringLiteral("delegate");
    }
    void blankReasonIsNeverSent()
    {
        QFETCH(QString, reason);
        QFETCH(QString, how);
        m_server.on("GET", kInProgress, success(data({order("TN-8", false)})));
        openInbox();
        settle();
        QTest::mouseClick(card(m_inbox->ordersInProgressTableView(), {0, 0})->leftButton(), Qt::LeftButton);
        CancelOrderCommentsView *overlay = cancelOverlay();
        QVERIFY(overlay);
        if (how == QLatin1String("delegate")) {
            // The overlay must have a delegate, and the call passes the reason just as confirming
            // would.
            QVERIFY(overlay->delegate());
            overlay->delegate()->didSelectConfirm(reason);
        } else {
            // Typed as text, so that characters beyond Latin-1 go in too.
            for (const QChar ch : reason)
                QTest::sendKeyEvent(QTest::Click, overlay->userInputField(), Qt::Key_unknown, QString(ch), {});
            QCOMPARE(overlay->userInputField()->text(), reason);
            // Confirms either by Return in the field or by the confirm button, as the row says.
            if (how == QLatin1String("return"))
                QTest::keyClick(overlay->userInputField(), Qt::Key_Return);
            else
                QTest::mouseClick(overlay->confirmButton(), Qt::LeftButton);
        }
        QTRY_VERIFY(lastAlert());
        // Every blank reason ends in the reason-required alert: nothing is posted and no indicator
        // is shown.
        QCOMPARE(lastAlert()->message(), localized(QStringLiteral("Cancel_Reason_Required")));
        QCOMPARE(m_server.requests("POST", "/cancel/TN-8/").size(), 0);
        QVERIFY(!ActivityIndicator::shared().isShown());
        lastAlert()->triggerAction(QStringLiteral("Okay"));
    }

    void dismissingSendsNothing()
    {
        m_server.on("GET", kInProgress, success(data({order("TN-8", false)})));
        openInbox();
        settle();
        QTest::mouseClick(card(m_inbox->ordersInProgressTableView(), {0, 0})->leftButton(), Qt::LeftButton);
        QPointer<CancelOrderCommentsView> overlay = cancelOverlay();
        QVERIFY(overlay);
        QTest::keyClicks(overlay->userInputField(), QStringLiteral("changed my mind"));
        // The overlay's cancel button closes it at once.
        QTest::mouseClick(overlay->cancelButton(), Qt::LeftButton);
        QVERIFY(!cancelOverlay());
        // Only the first in-progress request reached the server: no cancel was posted.
        QCOMPARE(m_server.requestCount(), 1);
        QVERIFY(!lastAlert());
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void secondCancelCarriesTheSecondNumber()
    {
        // Both orders are unscheduled and sit in section 0, TN-1 at row 0 and TN-2 at row 1.
        m_server.on("GET", kInProgress, success(data({order("TN-1", false), order("TN-2", false)})));
        // Only TN-2's cancel path is scripted, so a post that still carried TN-1 would be
        // unexpected.
        m_server.on("POST", "/cancel/TN-2/", success(QJsonObject{{"message", "Done"}}));
        openInbox();
        settle();
        UITableView *table = m_inbox->ordersInProgressTableView();
        QTest::mouseClick(card(table, {0, 0})->leftButton(), Qt::LeftButton);
        // The first overlay, for TN-1, is dismissed before TN-2's overlay opens.
        QTest::mouseClick(cancelOverlay()->cancelButton(), Qt::LeftButton);
        QTest::mouseClick(card(table, {0, 1})->leftButton(), Qt::LeftButton);
        QTest::keyClicks(cancelOverlay()->userInputField(), QStringLiteral("wrong address"));
        QTest::mouseClick(cancelOverlay()->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(requests("POST", "/cancel/TN-2/"), 1);
        settle();
        QTRY_VERIFY(lastAlert());
        // Answers the success alert, then settles the reload it may have started, before cleanup.
        lastAlert()->triggerAction(localized(QStringLiteral("Ok_Button")));
        settle();
    }
};

// Builds the application object and runs the private slots in order, with init and cleanup around
// each test and each data row.
QTEST_MAIN(tst_MVInboxList)
#include "tst_MVInboxList.moc"
