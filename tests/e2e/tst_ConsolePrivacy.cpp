// What a receiver's road leaves on the console: signing in, seeing the
// orders and following one must not print who they are, where they live or
// which parcels they expect, unless a developer turns on the logging
// category that carries such values.

#include "../network/NetworkTestSupport.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/StdoutCapture.h"
#include "support/SceneTestEnvironment.h"

#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/ViewController.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The receiver and the parcel of the road.
const QString kEmail = u"amal.saidi@example.com"_s;
// kPassword is typed into the sign-in form and, with the two tokens below, must stay off the
// console even when the personal category is on; the other values are only required to be absent
// by default.
const QString kPassword = u"Parcel#2024"_s;
const QString kPhone = u"+96891234567"_s;
const QString kFirstName = u"Amalthea"_s;
const QString kAddress = u"12 Harbour Road, Muttrah"_s;
// The coordinates are strings so the console text can be searched for the exact digits the order
// JSON carries.
const QString kLatitude = u"23.6152077"_s;
const QString kLongitude = u"58.5631942"_s;
// kTrackingNumber also builds the track status path, both where init scripts it and where
// walkTheRoad waits for the request.
const QString kTrackingNumber = u"ZV-ROAD-5521"_s;
const QString kDriver = u"Khalid Balushi"_s;
const QString kDeviceId = u"device-7f3a91"_s;
// Secrets never show, whatever the rules say.
const QString kAccessToken = u"access-road-1"_s;
const QString kRefreshToken = u"refresh-road-1"_s;

// Wraps data in the {"status":"success","data":...} envelope with HTTP 200, the shape of every
// answer scripted here.
ScriptedAnswer success(const QJsonObject &data)
{
    return ScriptedAnswer::json(200, QJsonObject{{u"status"_s, u"success"_s}, {u"data"_s, data}});
}

// One in-progress order; the tracking number, driver, address and coordinates in it are the values
// the console checks look for.
QJsonObject order()
{
    return QJsonObject{
        {u"tracking_number"_s, kTrackingNumber},
        {u"so_number"_s, u"SO-1"_s},
        {u"live_status"_s, u""_s},
        {u"delivery_driver_name"_s, kDriver},
        {u"status_name"_s, u"Dispatched"_s},
        {u"client_id"_s, u"7"_s},
        {u"client_name"_s, u"Acme Stores"_s},
        {u"business_type"_s, u"B2C"_s},
        {u"order_type"_s, u"delivery"_s},
        {u"delivery_scheduledate"_s, u"2030-01-01"_s},
        {u"delivery_lat"_s, kLatitude},
        {u"delivery_lng"_s, kLongitude},
        {u"delivery_address_line"_s, kAddress},
        {u"status_code"_s, u"DSP"_s},
        {u"delivery_isscheduled"_s, true},
        {u"delivery_timeslot"_s, u"09:00:00-13:00:00"_s},
        {u"live_status_code"_s, u""_s},
        {u"is_schedulable"_s, true},
    };
}

QJsonObject history()
{
    // The comment text embeds the driver and the address, so a timeline row that logged its text
    // would leak both.
    const QJsonObject entry{{u"status_code"_s, u"DSP"_s},
                            {u"status_name"_s, u"Dispatched"_s},
                            {u"created_at"_s, u"2030-01-01T08:30:00+0000"_s},
                            {u"comments"_s, QJsonArray{QString(u"Driver "_s + kDriver + u" at "_s + kAddress)}}};
    return QJsonObject{{u"trans_status"_s, QJsonObject{{u"history"_s, QJsonArray{entry}}}}};
}

// Everything the process says while it lives: standard output (LogPrinter)
// and Qt's message handler (logging categories, qDebug and friends).
class ConsoleCapture
{
public:
    // filterRules is handed to LogCapture; the second test passes rules that enable the personal
    // and timeline debug categories.
    explicit ConsoleCapture(const QString &filterRules = QString())
        : m_log(filterRules)
    {
    }
    // Standard output first, then the message-handler text, joined by a newline so the last line
    // of one cannot run into the first of the other and form a false match.
    QString text() { return QString::fromUtf8(m_stdout.text()) + u'\n' + m_log.text(); }

private:
    StdoutCapture m_stdout;
    LogCapture m_log;
};

} // namespace

class tst_ConsolePrivacy : public QObject
{
    Q_OBJECT

private:
    // m_server scripts the API answers, m_documents is handed to startApi, and m_app is rebuilt on
    // each walk and dropped in cleanup.
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    std::unique_ptr<SceneTest::TestAppDelegate> m_app;

    // Waits up to 10 s for ActivityIndicator's lock count to fall to 0, so no request is still
    // showing activity.
    void settle() { QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 10000); }

    // Sign in, see the order, open its tracking and let every row paint.
    void walkTheRoad()
    {
        NetworkTest::resetState();
        // The device id is one of the values the category-on test expects to find on the console.
        MVDataHandler::shared().setDeviceId(kDeviceId);
        setUserCurrentCountryCode(u"OM"_s);
        m_app = std::make_unique<SceneTest::TestAppDelegate>();
        m_app->show();

        auto *signIn = ViewController::signInViewController();
        m_app->window()->setRootViewController(new AppNavigationController(signIn));
        // Typing only starts once the sign-in scene has appeared.
        QTRY_COMPARE(signIn->appearance(), UIViewController::Appearance::Appeared);
        QTest::keyClicks(signIn->findChild<UITextField *>(u"emailIdTextField"_s), kEmail);
        QTest::keyClicks(signIn->findChild<UITextField *>(u"passwordTextField"_s), kPassword);
        // The click posts to /login/; the scripted answer leads to a SideMenuController becoming
        // the root, which the next line waits for.
        signIn->findChild<UIButton *>(u"signInButton"_s)->click();

        QTRY_VERIFY(qobject_cast<SideMenuController *>(m_app->window()->rootViewController()));
        auto *container = qobject_cast<SideMenuController *>(m_app->window()->rootViewController());
        auto *stack = qobject_cast<AppNavigationController *>(container->mainViewController());
        QVERIFY(stack);
        auto *inbox = qobject_cast<MVInboxListViewController *>(stack->viewControllers().value(0));
        QVERIFY(inbox);
        // Exactly one inbox fetch, then settle, so the list is filled before it is painted.
        QTRY_COMPARE(m_server.requests("GET", "/orders/inprogress/").size(), 1);
        settle();
        // grab paints the view, so any logging done while painting runs inside the capture.
        inbox->view()->grab();

        UITableView *table = inbox->ordersInProgressTableView();
        table->layoutIfNeeded();
        // The cell at section 1, row 0 must be an InProgressTableViewCell; its right button opens
        // the tracking timeline.
        auto *card = qobject_cast<InProgressTableViewCell *>(table->cellForRowAt({1, 0}));
        QVERIFY(card);
        QTest::mouseClick(card->rightButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<TrackingOrderTimelineViewController *>(stack->topViewController()));
        auto *tracking = qobject_cast<TrackingOrderTimelineViewController *>(stack->topViewController());
        QTRY_COMPARE(m_server.requests("GET", "/track/" + kTrackingNumber.toUtf8() + "/status/").size(), 1);
        settle();
        // No alert means the app took the scripted answers without reporting an error.
        QVERIFY(UIAlertController::presentedAlerts(m_app->window()).isEmpty());
        tracking->view()->grab();
        tracking->view()->grab();
    }

private slots:
    // The API is started once for all tests, backed by m_documents.
    void initTestCase() { QVERIFY(NetworkTest::startApi(m_server, m_documents)); }

    void init()
    {
        // reset drops the previous test's routes before they are scripted again.
        m_server.reset();
        // The sign-in answer carries both secret tokens next to the personal fields, so the secret
        // checks have something to catch.
        m_server.on("POST", "/login/", success(QJsonObject{{u"token"_s, u"tok"_s},
                                                           {u"access_token"_s, kAccessToken},
                                                           {u"id_token"_s, u"id-road-1"_s},
                                                           {u"refresh_token"_s, kRefreshToken},
                                                           {u"first_name"_s, kFirstName},
                                                           {u"phone_number"_s, kPhone}}));
        m_server.on("GET", "/orders/inprogress/", success(QJsonObject{{u"orders"_s, QJsonArray{order()}}}));
        // An empty completed list leaves the one in-progress order as the only order on the road.
        m_server.on("GET", "/orders/completed/", success(QJsonObject{{u"orders"_s, QJsonArray{}}}));
        m_server.on("GET", "/track/" + kTrackingNumber.toUtf8() + "/status/", success(history()));
    }

    void cleanup()
    {
        // The app is destroyed and deferred deletions are delivered before the server is checked,
        // so nothing from this test lingers into the next.
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void personalValuesStayOffTheConsoleByDefault()
    {
        QString console;
        {
            // The text is copied out inside the block, before the capture is destroyed.
            ConsoleCapture capture;
            walkTheRoad();
            console = capture.text();
        }
        // After a failed walk the road was not fully taken, so the absence checks would prove
        // nothing.
        if (QTest::currentTestFailed())
            return;
        // "Harbour Road" is checked on its own as well, so part of the address is caught even if
        // it is logged in pieces.
        for (const QString &value : {kEmail, kPhone, kFirstName, kAddress, u"Harbour Road"_s, kLatitude, kLongitude,
                                     kTrackingNumber, kDriver, kDeviceId, kPassword, kAccessToken, kRefreshToken})
            QVERIFY2(!console.contains(value), qPrintable(value + u" on the console:\n"_s + console));
        // A painting row says nothing.
        QVERIFY2(!console.contains(u"timelinePoint"_s), qPrintable(console));
    }

    void personalValuesShowWhenTheirCategoryIsOn()
    {
        QString console;
        {
            ConsoleCapture capture(u"zuvel.personal.debug=true\nzuvel.scenes.timeline.debug=true"_s);
            walkTheRoad();
            console = capture.text();
        }
        if (QTest::currentTestFailed())
            return;
        // Only a subset is required to show: the first name, driver and longitude may stay hidden
        // even with the category on.
        for (const QString &value : {kEmail, kPhone, kAddress, kLatitude, kTrackingNumber, kDeviceId})
            QVERIFY2(console.contains(value), qPrintable(value + u" missing from:\n"_s + console));
        // The rows did paint on the road, and can still say where.
        QVERIFY2(console.contains(u"timelinePoint.position"_s), qPrintable(console));
        // Secrets stay out even then.
        for (const QString &value : {kPassword, kAccessToken, kRefreshToken})
            QVERIFY2(!console.contains(value), qPrintable(value + u" on the console:\n"_s + console));
    }
};

// QTEST_MAIN builds a full application object, which the windows and widgets shown here require.
QTEST_MAIN(tst_ConsolePrivacy)
#include "tst_ConsolePrivacy.moc"
