/*
 * Tests the tracking-order timeline screen end to end against a loopback HTTP server. Each test
 * scripts the server's answer for one tracking number's status path, opens the screen through
 * openTimeline in the test application's window, and then waits with QTRY for the asynchronous
 * load to fill the table, draw the progress strip or raise an alert. initTestCase fixes the API
 * address, locale and time zone once, so time strings and request paths are the same on every run.
 * cleanup runs after every test and clears the server, the alerts and the shared activity
 * indicator, so one test's state never reaches the next.
 */
#include <QtTest>

#include <QAccessible>
#include <QLabel>
#include <QToolButton>

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/LoadFailureView.h"
#include "kit/MVButton.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"
#include "scenes/TrackingOrderTimeline/OrderActivityTimeLineView.h"
#include "scenes/TrackingOrderTimeline/TimelineTableViewCell.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"

using namespace Qt::StringLiterals;

namespace {

// Wraps data in the success envelope {"status":"success","data":…} as compact JSON. envelope({})
// yields data with no "trans_status", which the screen reports as a failure while still drawing
// the strip.
QByteArray envelope(const QJsonObject &data)
{
    return QJsonDocument(QJsonObject{{u"status"_s, u"success"_s}, {u"data"_s, data}}).toJson(QJsonDocument::Compact);
}

// One status record. The default time carries +0000 and, with UTC as the default zone, is shown as
// "03 May 2017 02:30 PM".
QJsonObject entry(const QString &code, const QString &name, const QStringList &comments,
                  const QString &createdAt = u"2017-05-03T14:30:00+0000"_s)
{
    return {{u"status_code"_s, code}, {u"status_name"_s, name}, {u"created_at"_s, createdAt},
            {u"comments"_s, QJsonArray::fromStringList(comments)}};
}

} // namespace

class tst_TrackingOrderTimelineScreen : public QObject
{
    Q_OBJECT

private:
    // Listens for the whole run and is reset after each test, so each test scripts its own routes.
    LoopbackHttpServer m_server;
    // Owns the delegate whose window hosts every screen; the alerts and the blocking indicator
    // need that window.
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;
    UIWindow *m_window = nullptr;
    // QPointer, so a destroyed controller reads as null rather than dangling;
    // closingTheScreenFreesWhatItMade relies on the same for the screen itself.
    QPointer<AppNavigationController> m_navigation;
    QPointer<UIViewController> m_root;

    // The inbox stand-in at the root, a second screen, then the timeline.
    TrackingOrderTimelineViewController *openTimeline(const QString &trackingNumber, int width = 375)
    {
        // The height stays 667 while the width varies per test, because the width alone decides
        // where the strip's stages sit.
        m_window->resize(width, 667);
        // The root, one extra screen, then the timeline: three deep, so backPopsToTheRoot can show
        // that back skips the middle screen.
        m_root = new UIViewController;
        m_navigation = new AppNavigationController(m_root);
        m_window->setRootViewController(m_navigation);
        m_navigation->pushViewController(new UIViewController, false);
        TrackingOrderTimelineViewController *screen = ViewController::trackingOrderTimelineViewController();
        // The number is set before the push, so it is in place when the screen appears and builds
        // its request path /track/<number>/status/.
        screen->router()->dataDestination()->setOrderTrackingNumber(trackingNumber);
        m_navigation->pushViewController(screen, false);
        return screen;
    }

    static QRect frameOf(const QWidget *view) { return view->geometry(); }

private slots:
    void initTestCase()
    {
        // The server must listen and the API base address must point at it before any screen sends
        // a request.
        QVERIFY(m_server.listen());
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.baseUrl()));
        // With en_US and UTC fixed, every expected time string in titleAndRows is the same on any
        // machine.
        DateFormatter::setDefaultLocale(u"en_US"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
        // The blocking indicator and alerts need the application's window.
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();
        m_window = m_app->window();
    }

    void cleanupTestCase() { m_app.reset(); }

    void cleanup()
    {
        // Read before the reset, and checked last, because a failing QVERIFY returns at once and
        // the teardown steps above it would otherwise be skipped.
        const QStringList unexpected = m_server.unexpectedRequests();
        m_server.reset();
        for (UIAlertController *alert : UIAlertController::presentedAlerts(m_window))
            alert->dismiss(false);
        // A lock left on the shared indicator by one test would otherwise still be held in the
        // next.
        ActivityIndicator::shared().reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'\n')));
    }

    void titleAndRows()
    {
        // One live "latest" record plus three history records; the table puts the live record
        // first and the history after it in the order given, four rows in all.
        m_server.on("GET", "/track/ZV1/status/",
                    ScriptedAnswer::json(200, envelope({
                        {u"live_status"_s, QJsonObject{{u"latest"_s, entry(u"CXL"_s, u"Cancelled"_s, {})}}},
                        {u"trans_status"_s, QJsonObject{{u"history"_s, QJsonArray{
                            entry(u"PKD"_s, u"Picked"_s, {u"At the sender"_s}, u"2017-05-03T18:30:00+0400"_s),
                            entry(u"REC"_s, u"Received"_s, {u"Line one"_s, u"Line two"_s}),
                            entry(u"DSP"_s, u"Dispatched"_s, {}, u"2017-05-03 14:30:00"_s)}}}}})));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV1"_s);
        QVERIFY(screen->navigationItem()->hidesBackButton());
        auto *title = qobject_cast<QLabel *>(screen->navigationItem()->titleView());
        QVERIFY(title);
        QCOMPARE(title->text(), localized(u"Order_Timeline_Title"_s));

        UITableView *table = screen->findChild<UITableView *>(u"timeLineTableView"_s);
        QVERIFY(table);
        // QTRY because the rows arrive only after the asynchronous answer; 4 is 1 live row plus 3
        // history rows.
        QTRY_COMPARE(table->numberOfRowsInSection(0), 4);
        table->layoutIfNeeded();

        // top and bottom tell whether the line above and the line below the point are visible: the
        // first row has no line above, the last none below.
        struct Expected { QString title, description, time; bool top, bottom; };
        // Trace: PKD at 18:30+0400 is 14:30 UTC, so it shows the same time as the default; DSP's
        // "2017-05-03 14:30:00" has no zone and gives an empty time; two comments are joined by a
        // newline.
        const QList<Expected> expected = {
            {u"Cancelled"_s, QString(), u"03 May 2017 02:30 PM"_s, false, true},
            {u"Picked"_s, u"At the sender"_s, u"03 May 2017 02:30 PM"_s, true, true},
            {u"Received"_s, u"Line one\nLine two"_s, u"03 May 2017 02:30 PM"_s, true, true},
            {u"Dispatched"_s, QString(), QString(), true, false},
        };
        for (int r = 0; r < expected.size(); ++r) {
            // Scrolled into view and laid out, so the row has a cell to read when the table is
            // taller than the window.
            table->scrollToRowAt({0, r});
            table->layoutIfNeeded();
            auto *cell = qobject_cast<TimelineTableViewCell *>(table->cellForRowAt({0, r}));
            QVERIFY2(cell, qPrintable(u"row %1"_s.arg(r)));
            QCOMPARE(cell->titleLabel()->text(), expected.at(r).title);
            QCOMPARE(cell->descriptionLabel()->text(), expected.at(r).description);
            QCOMPARE(cell->timeLabel()->text(), expected.at(r).time);
            QCOMPARE(cell->topTimeLineView()->isVisibleTo(cell), expected.at(r).top);
            QCOMPARE(cell->timeLineView()->isVisibleTo(cell), expected.at(r).bottom);
            QCOMPARE(cell->timeLinePointImageView()->property("imageName").toString(), u"ic_circle_checked"_s);
            QCOMPARE(cell->bottomLineColor(), AppColors::appThemeColor());
            // Row 0's upper line is hidden, so its colour is checked only from row 1 on.
            if (r > 0)
                QCOMPARE(cell->topLineColor(), AppColors::appThemeColor());
        }
        // Once the rows are in, the blocking indicator must already be gone.
        QVERIFY(!ActivityIndicator::shared().isShown());
    }

    void lowerLineReachesTheRowBottom()
    {
        // Twelve long comments wrap into many lines, making row 0 taller than 200.
        QStringList many;
        for (int i = 0; i < 12; ++i)
            many.append(u"Comment number %1 with some more words to wrap the line"_s.arg(i));
        m_server.on("GET", "/track/ZV2/status/",
                    ScriptedAnswer::json(200, envelope({{u"trans_status"_s, QJsonObject{{u"history"_s, QJsonArray{
                        entry(u"PKD"_s, u"Picked"_s, many), entry(u"REC"_s, u"Received"_s, {})}}}}})));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV2"_s);
        UITableView *table = screen->findChild<UITableView *>(u"timeLineTableView"_s);
        QTRY_COMPARE(table->numberOfRowsInSection(0), 2);
        table->layoutIfNeeded();
        auto *cell = qobject_cast<TimelineTableViewCell *>(table->cellForRowAt({0, 0}));
        QVERIFY(cell);
        QVERIFY(cell->height() > 200);   // tall row
        const QRect line = cell->timeLineView()->geometry();
        const QWidget *content = cell->timeLineView()->parentWidget();
        // The lower line starts 39 down. QRect::bottom is inclusive, so bottom()+1 must equal the
        // content height; the content's bottom must then map to the cell's bottom, so the line
        // reaches the row's edge.
        QCOMPARE(line.top(), 39);
        QCOMPARE(line.bottom() + 1, content->height());
        QCOMPARE(content->mapTo(cell, QPoint(0, content->height())).y(), cell->height());
    }

    // Stages are 50 wide and 87 apart, arrows 25 wide and 58 right of their stage's left edge, so
    // four stages span 3×87+50 = 311. The fixed widths 375 and 414 have their own left edges (28,
    // 35); any other width is centred.
    void strip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("trans");
        QTest::addColumn<QString>("live");
        QTest::addColumn<QList<int>>("stageLefts");
        QTest::addColumn<QList<int>>("arrowLefts");
        QTest::addColumn<QStringList>("images");    // stages then arrows
        QTest::addColumn<QString>("said");          // to a screen reader, the strip as one line

        // DSP selects the first three stages; an arrow is orange only between two selected stages,
        // so the third arrow is normal. Arrows: 28+58 = 86, then +87 each.
        QTest::newRow("375-dsp") << 375 << u"DSP"_s << QString() << QList<int>{28, 115, 202, 289}
                                 << QList<int>{86, 173, 260}
                                 << QStringList{u"ic_sel_tracking_picked"_s, u"ic_sel_tracking_warehouse"_s,
                                                u"ic_sel_tracking_dispatched"_s, u"ic_unsel_tracking_delivered"_s,
                                                u"ic_orange_arrow"_s, u"ic_orange_arrow"_s, u"ic_normal_arrow"_s}
                                 << u"Order progress: Picked up; In the warehouse; Dispatched; Delivered, not yet"_s;
        QTest::newRow("414-pkd") << 414 << u"PKD"_s << QString() << QList<int>{35, 122, 209, 296}
                                 << QList<int>{93, 180, 267}
                                 << QStringList{u"ic_sel_tracking_picked"_s, u"ic_unsel_tracking_warehouse"_s,
                                                u"ic_unsel_tracking_dispatched"_s, u"ic_unsel_tracking_delivered"_s,
                                                u"ic_normal_arrow"_s, u"ic_normal_arrow"_s, u"ic_normal_arrow"_s}
                                 << u"Order progress: Picked up; In the warehouse, not yet; Dispatched, not yet; "
                                    u"Delivered, not yet"_s;
        // Any other width: centred ((320 - 311) / 2 = 4).
        QTest::newRow("320-centred") << 320 << u"REC"_s << QString() << QList<int>{4, 91, 178, 265}
                                     << QList<int>{62, 149, 236}
                                     << QStringList{u"ic_sel_tracking_picked"_s, u"ic_sel_tracking_warehouse"_s,
                                                    u"ic_unsel_tracking_dispatched"_s,
                                                    u"ic_unsel_tracking_delivered"_s, u"ic_orange_arrow"_s,
                                                    u"ic_normal_arrow"_s, u"ic_normal_arrow"_s}
                                     << u"Order progress: Picked up; In the warehouse; Dispatched, not yet; "
                                        u"Delivered, not yet"_s;
        // Two stages (50 + 87 = 137 wide) at 600: (600 - 137) / 2 = 231.
        QTest::newRow("600-cancelled-two") << 600 << u"PKD"_s << u"MSG"_s << QList<int>{231, 318}
                                           << QList<int>{289}
                                           << QStringList{u"ic_sel_tracking_picked"_s, u"ic_cancel_tracking"_s,
                                                          u"ic_orange_arrow"_s}
                                           << u"Order progress: Picked up; Cancelled"_s;
        // A live LST after REC cuts the strip to three stages, the last being the cancel image;
        // both arrows lead to a reached stage and are orange.
        QTest::newRow("375-cancelled-three") << 375 << u"REC"_s << u"LST"_s << QList<int>{28, 115, 202}
                                             << QList<int>{86, 173}
                                             << QStringList{u"ic_sel_tracking_picked"_s,
                                                            u"ic_sel_tracking_warehouse"_s, u"ic_cancel_tracking"_s,
                                                            u"ic_orange_arrow"_s, u"ic_orange_arrow"_s}
                                             << u"Order progress: Picked up; In the warehouse; Cancelled"_s;
    }

    void strip()
    {
        QFETCH(int, width);
        QFETCH(QString, trans);
        QFETCH(QString, live);
        QFETCH(QList<int>, stageLefts);
        QFETCH(QList<int>, arrowLefts);
        QFETCH(QStringList, images);
        QFETCH(QString, said);

        // Only trans_status "latest" is sent; live_status is added only when the row names a live
        // code, which turns the strip into its cancelled form.
        QJsonObject data{{u"trans_status"_s, QJsonObject{{u"latest"_s, entry(trans, u"Now"_s, {})}}}};
        if (!live.isEmpty())
            data.insert(u"live_status"_s, QJsonObject{{u"latest"_s, entry(live, u"Live"_s, {})}});
        m_server.on("GET", "/track/ZV3/status/", ScriptedAnswer::json(200, envelope(data)));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV3"_s, width);
        // Positions are read only once the screen has taken the window's width.
        QTRY_COMPARE(screen->width(), width);
        QWidget *strip = screen->findChild<QWidget *>(u"orderActivityView"_s);
        QVERIFY(strip);
        // Waits until the strip has built exactly as many stages as the row expects.
        QTRY_COMPARE(strip->findChildren<OrderActivityTimeLineView *>().size(), stageLefts.size());

        QStringList shown;
        for (int i = 0; i < stageLefts.size(); ++i) {
            auto *stage = strip->findChild<OrderActivityTimeLineView *>(u"orderActivityStage%1"_s.arg(i));
            QVERIFY(stage);
            // Every stage is 50×60 at y 20, and every arrow 25×7 at y 37, so only the left edges
            // vary.
            QCOMPARE(stage->geometry(), QRect(stageLefts.at(i), 20, 50, 60));
            shown.append(stage->timeLineImage()->property("imageName").toString());
            QVERIFY(!stage->timeLineImage()->pixmap().isNull());
        }
        for (int i = 0; i < arrowLefts.size(); ++i) {
            auto *arrow = strip->findChild<QLabel *>(u"orderActivityArrow%1"_s.arg(i));
            QVERIFY(arrow);
            QCOMPARE(arrow->geometry(), QRect(arrowLefts.at(i), 37, 25, 7));
            shown.append(arrow->property("imageName").toString());
        }
        QCOMPARE(shown, images);
        // There is one arrow fewer than stages: no arrow exists past the last expected index.
        QVERIFY(!strip->findChild<QLabel *>(u"orderActivityArrow%1"_s.arg(arrowLefts.size())));

        // Not seven unnamed images: one line that reads the progress.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(strip);
        // The strip is exposed as a single static text with no accessible children, so a screen
        // reader reads one sentence.
        QCOMPARE(read->role(), QAccessible::StaticText);
        QCOMPARE(read->text(QAccessible::Name), said);
        QCOMPARE(read->childCount(), 0);
    }

    void stripFollowsResize()
    {
        // envelope({}) has no trans_status: an alert shows, but the strip is drawn all the same,
        // which is all this test reads.
        m_server.on("GET", "/track/ZV4/status/", ScriptedAnswer::json(200, envelope({})));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV4"_s, 375);
        QWidget *strip = screen->findChild<QWidget *>(u"orderActivityView"_s);
        QTRY_VERIFY(strip->findChild<OrderActivityTimeLineView *>(u"orderActivityStage0"_s));
        auto *first = strip->findChild<OrderActivityTimeLineView *>(u"orderActivityStage0"_s);
        // 28 at 375; at 500 the strip is centred, (500−311)/2 = 94; back at 414 the fixed left of
        // 35 applies again.
        QCOMPARE(first->x(), 28);
        m_window->resize(500, 667);
        QTRY_COMPARE(first->x(), (500 - 311) / 2);
        m_window->resize(414, 667);
        QTRY_COMPARE(first->x(), 35);
    }

    // Three failures: a 400 whose error text is shown as sent, a 200 with no trans_status that
    // shows a localized generic message, and an empty number that sends no request.
    void errorsShowTheAlert_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");   // empty: no request expected
        QTest::addColumn<QString>("message");
        QTest::newRow("server-error")
            << u"ZV5"_s << 400 << QByteArray(R"({"status": "fail", "data": {"error": "No such order", "code": 7}})")
            << u"No such order"_s;
        QTest::newRow("no-trans-status") << u"ZV6"_s << 200 << envelope({}) << localized(u"Some error occured"_s);
        QTest::newRow("empty-number") << QString() << 0 << QByteArray() << localized(u"SOMETHING_WENT_WRONG_MSG"_s);
    }

    void errorsShowTheAlert()
    {
        QFETCH(QString, number);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        // No route for the empty number, so any request it made would be reported as unexpected in
        // cleanup.
        if (!answer.isEmpty())
            m_server.on("GET", "/track/" + number.toUtf8() + "/status/", ScriptedAnswer::json(status, answer));
        TrackingOrderTimelineViewController *screen = openTimeline(number);
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);
        UIAlertController *alert = UIAlertController::presentedAlerts(m_window).first();
        QCOMPARE(alert->alertTitle(), QString());
        QCOMPARE(alert->message(), message);
        QCOMPARE(alert->actions().size(), 1);
        QCOMPARE(alert->actions().first().title, u"Okay"_s);
        QVERIFY(alert->triggerAction(u"Okay"_s));
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        // Okay only closes the alert; the screen stays on top of the stack.
        QCOMPARE(m_navigation->topViewController(), screen);   // the screen stays open
        // One request when an answer was scripted, none for the empty number.
        QCOMPARE(m_server.requestCount(), answer.isEmpty() ? 0 : 1);
    }

    // A link to /track/.. asks for nothing and says why.
    void trackingNumberThatIsNoSegmentIsRefused()
    {
        // Set before the screen opens, because the warning is logged while it opens; QTest fails
        // the test if an ignored message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not sent: .* value in its address"_s));
        TrackingOrderTimelineViewController *screen = openTimeline(u".."_s);
        // Waits until the screen has appeared before counting alerts.
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared);
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);
        QCOMPARE(UIAlertController::presentedAlerts(m_window).first()->message(),
                 localized(u"INVALID_TRACKING_NUMBER_MSG"_s));
        QCOMPARE(m_server.requestCount(), 0);
        // A lock count of zero means the indicator was never left locked by the refused load.
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    void backPopsToTheRoot()
    {
        m_server.on("GET", "/track/ZV7/status/", ScriptedAnswer::json(200, envelope({})));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV7"_s);
        // Root, extra screen and timeline.
        QCOMPARE(m_navigation->viewControllers().size(), 3);
        QTRY_VERIFY(screen->navigationItem()->leftBarButtonItem());
        QTRY_COMPARE(screen->appearance(), UIViewController::Appearance::Appeared);
        // envelope({}) lacks trans_status, so the failure alert is closed with Okay before back is
        // pressed.
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);   // no "trans_status"
        UIAlertController::presentedAlerts(m_window).first()->triggerAction(u"Okay"_s);
        screen->navigationItem()->leftBarButtonItem()->trigger();
        // Back pops straight to the root, leaving one controller, not the middle screen.
        QTRY_COMPARE(m_navigation->viewControllers().size(), 1);
        QCOMPARE(m_navigation->topViewController(), m_root.data());
    }

    // An answer without "trans_status" is a failure that still draws the
    // strip. Asked again and answered with rows, the screen shows them in
    // place of the failure's words and draws the strip anew, not over the
    // first one.
    void tryAgainDrawsTheStripAnew()
    {
        const QByteArray path = "/track/ZV9/status/";
        // The trailing 1 limits this answer to the first request; the retry gets the route below,
        // which carries the delivered record.
        m_server.on("GET", path, ScriptedAnswer::json(200, envelope({})), 1);
        const QJsonObject delivered = entry(u"DLV"_s, u"Delivered"_s, {});
        m_server.on("GET", path, ScriptedAnswer::json(200, envelope({{u"trans_status"_s,
            QJsonObject{{u"latest"_s, delivered}, {u"history"_s, QJsonArray{delivered}}}}})));
        TrackingOrderTimelineViewController *screen = openTimeline(u"ZV9"_s);
        QTRY_COMPARE(UIAlertController::presentedAlerts(m_window).size(), 1);
        QVERIFY(UIAlertController::presentedAlerts(m_window).first()->triggerAction(u"Okay"_s));
        QTRY_VERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        QWidget *strip = screen->orderActivityView();
        // The failed load still drew all four stages.
        QCOMPARE(strip->findChildren<OrderActivityTimeLineView *>().size(), 4);
        LoadFailureView *inPlace = screen->loadFailureView();
        QVERIFY(inPlace->isVisible());
        QCOMPARE(inPlace->messageLabel()->text(), localized(u"Some error occured"_s));

        // Try again sends a second request on the same screen.
        QTest::mouseClick(inPlace->tryAgainButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->timeLineTableView()->numberOfRowsInSection(0), 1);
        QVERIFY(!inPlace->isVisible());
        QVERIFY(screen->timeLineTableView()->isVisible());
        QVERIFY(UIAlertController::presentedAlerts(m_window).isEmpty());
        // Still four stages and three arrows after the redraw, so the second drawing replaced the
        // first instead of adding to it.
        QCOMPARE(strip->findChildren<OrderActivityTimeLineView *>().size(), 4);
        QCOMPARE(strip->findChildren<QLabel *>(QRegularExpression(u"^orderActivityArrow"_s)).size(), 3);
        // DLV as latest selects every stage, so no stage reads "not yet".
        QCOMPARE(strip->accessibleName(), u"Order progress: Picked up; In the warehouse; Dispatched; Delivered"_s);
        QCOMPARE(m_server.requestCount(), 2);
    }

    // Opened and closed again and again, the screen leaves nothing behind:
    // its scene goes with it once the answer is in, and showing it again
    // draws the same back button rather than a new picture Qt keeps.
    void closingTheScreenFreesWhatItMade()
    {
        m_server.on("GET", "/track/ZV8/status/",
                    ScriptedAnswer::json(200, envelope({
                        {u"trans_status"_s, QJsonObject{{u"history"_s, QJsonArray{
                            entry(u"PKD"_s, u"Picked"_s, {u"At the sender"_s})}}}}})));
        // The cache key of the back icon's pixmap from round 0; round 1 must show the same pixmap,
        // not a new one.
        qint64 backPicture = 0;
        for (int round = 0; round < 2; ++round) {
            QPointer<TrackingOrderTimelineViewController> screen = openTimeline(u"ZV8"_s);
            // A weak_ptr does not keep the scene alive, so its expiry after closing shows nothing
            // else holds it.
            const std::weak_ptr<TrackingOrderTimelineViewControllerOutput> scene = screen->output();
            QTRY_COMPARE(screen->timeLineTableView()->numberOfRowsInSection(0), 1);
            QTRY_VERIFY(screen->navigationItem()->leftBarButtonItem());
            auto *back = m_window->findChild<QToolButton *>(u"ic_back"_s);
            QVERIFY(back);
            QVERIFY(!back->icon().isNull());
            const qint64 picture = back->icon().pixmap(back->iconSize()).cacheKey();
            if (round == 0)
                backPicture = picture;
            else
                QCOMPARE(picture, backPicture);

            screen->navigationItem()->leftBarButtonItem()->trigger();
            // The QPointer turns null once the closed screen is deleted.
            QTRY_VERIFY(screen.isNull());
            QTRY_VERIFY2(scene.expired(), "the closed screen's scene is still held");
        }
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(tst_TrackingOrderTimelineScreen)
#include "tst_TrackingOrderTimelineScreen.moc"
