// The ends of the inbox's waits as a screen reader hears them, through Qt's
// accessibility bridge: a list that fails to load, or has nothing in it, is
// heard as the words that show in its place, and never as "Done", whether
// it loads as the inbox opens (after signing in too), as its segment is
// chosen the first time or as F5 asks for it again; opening an order's
// tracking is heard as the new screen, with no "Done" after it. Each answer
// is held back until the wait has been read out, so that the wait is one a
// listener heard. Qt passes these on only while its bridge is up: run
// through tests/support/with-screen-reader-session.

#include "support/HeardEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/SceneTestEnvironment.h"

#include "core/Repository.h"
#include "core/UserRepository.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "kit/MVButton.h"
#include "kit/ViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UITextField.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListViewController.h"
#include "scenes/Inbox/SegmentMenuView.h"
#include "scenes/SignIn/SignInViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

const QByteArray kInProgress = "/orders/inprogress/";
const QByteArray kCompleted = "/orders/completed/";
const QString kWait = u"Please wait"_s;

QJsonObject order(const QString &tracking, bool scheduled)
{
    return QJsonObject{
        {"tracking_number", tracking},
        {"so_number", "SO-1"},
        {"status_name", "Dispatched"},
        {"client_name", "Acme Stores"},
        {"delivery_scheduledate", scheduled ? "2030-05-03" : ""},
        {"delivery_address_line", "12 Harbour Road"},
        {"status_code", "DSP"},
        {"delivery_isscheduled", scheduled},
        {"delivery_timeslot", "09:00:00-13:00:00"},
        {"is_schedulable", true},
    };
}

ScriptedAnswer orders(const QJsonArray &list)
{
    return SceneTest::success(QJsonObject{{"orders", list}});
}

// What the app says of a server that fails (500) or an answer it cannot read.
QString somethingWentWrong()
{
    return localized(u"SOMETHING_WENT_WRONG_MSG"_s);
}

// The queued turn in which a wait that ended hears its outcome.
void letTheAnswerHaveItsTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace

class tst_InboxOutcomesScreenReader : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    QPointer<AppNavigationController> m_nav;
    QPointer<MVInboxListViewController> m_inbox;

    void openInbox()
    {
        // The window active before the list's wait shows: given the
        // keyboard then, a window puts it on the wait, which is heard by
        // its name rather than read out.
        SceneTest::window()->show();
        SceneTest::window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        m_inbox = ViewController::inboxListViewController();
        m_nav = new AppNavigationController(m_inbox);
        SceneTest::window()->setRootViewController(m_nav);
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
    }

    static void settle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, 10000);
        letTheAnswerHaveItsTurn();
    }

    // The wait over the window is read out while its answer is held back;
    // then the answer comes and has its turn.
    void answerOnceTheWaitIsHeard(const HeardEvents &heard)
    {
        QTRY_COMPARE_WITH_TIMEOUT(heard.announcements(), QStringList{kWait}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldBackCount(), 1, 10000);
        QCOMPARE(m_server.release(), 1);
        settle();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        DateFormatter::setDefaultLocale(u"en_US"_s);
        DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    }

    void init()
    {
        m_server.reset();
        SceneTest::resetState();
    }

    void cleanup()
    {
        m_server.release();
        settle();
        SceneTest::resetState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // The list on show when its wait ends is heard as what shows in its
    // place: the failure's words, or that there are no orders.
    void aListInPlaceOfItsOrdersIsHeard_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("said");
        QTest::newRow("in-progress-fails") << false << ScriptedAnswer::raw(500, "Internal Server Error")
                                           << somethingWentWrong();
        QTest::newRow("in-progress-unread") << false << ScriptedAnswer::json(200, QByteArray(R"({"data":{}})"))
                                            << somethingWentWrong();
        QTest::newRow("in-progress-refused") << false << SceneTest::failure(500, u"Try later"_s, u"5000"_s)
                                             << u"Try later"_s;
        QTest::newRow("in-progress-empty") << false << orders({}) << u"No orders found"_s;
        QTest::newRow("in-progress-no-content") << false << ScriptedAnswer::empty(204) << u"No orders found"_s;
        QTest::newRow("completed-fails") << true << ScriptedAnswer::raw(500, "Internal Server Error")
                                         << somethingWentWrong();
        QTest::newRow("completed-empty") << true << orders({}) << u"No orders found"_s;
    }
    void aListInPlaceOfItsOrdersIsHeard()
    {
        QFETCH(bool, completed);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, said);
        std::unique_ptr<HeardEvents> heard;
        if (completed) {
            m_server.on("GET", kInProgress, orders({order(u"P-1"_s, false)}));
            m_server.on("GET", kCompleted, answer.heldBack());
            openInbox();
            settle();
            heard = std::make_unique<HeardEvents>();
            // Chosen the first time, the list is asked for.
            QTest::mouseClick(m_inbox->segmentMenuView()->deliveredButton(), Qt::LeftButton);
        } else {
            m_server.on("GET", kInProgress, answer.heldBack());
            heard = std::make_unique<HeardEvents>();
            openInbox();
        }
        answerOnceTheWaitIsHeard(*heard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), said);
        QCOMPARE(heard->announcements(), (QStringList{kWait, said}));
    }

    // Signing in with Return in the password field opens the inbox, whose
    // list then fails: the one wait, sign-in and list, is read out, then
    // the list's failure where it shows, not "Done" nor nothing, once the
    // keyboard is heard on the inbox.
    void signingInToAListThatFails()
    {
        m_server.on("POST", "/login/",
                    SceneTest::success(QJsonObject{{"token", "tok"},
                                                   {"access_token", "access-1"},
                                                   {"id_token", "id-1"},
                                                   {"refresh_token", "refresh-1"}}));
        m_server.on("GET", kInProgress, ScriptedAnswer::raw(500, "Internal Server Error").heldBack());
        SignInViewController *signIn = ViewController::signInViewController();
        SceneTest::window()->setRootViewController(new AppNavigationController(signIn));
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        signIn->findChild<UITextField *>(u"emailIdTextField"_s)->setText(u"receiver@example.com"_s);
        auto *password = signIn->findChild<UITextField *>(u"passwordTextField"_s);
        password->setText(u"Parcel#2024"_s);
        password->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), password);

        HeardEvents heard;
        // By way of the accessibility bus, so the key lands a moment later.
        QTest::keyClick(password, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_inbox = SceneTest::window()->findChild<MVInboxListViewController *>(), 10000);
        answerOnceTheWaitIsHeard(heard);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(heard.announcements(), (QStringList{kWait, somethingWentWrong()}));
        // Read out once the keyboard is heard on the inbox, not cut short
        // by it: a screen reader stops speech as the focus moves.
        const QList<HeardEvents::Event> &all = heard.all();
        const auto failure = std::find_if(all.cbegin(), all.cend(), [](const HeardEvents::Event &event) {
            return event.role == QAccessible::Notification && event.name == somethingWentWrong();
        });
        QVERIFY(failure != all.cend());
        const auto landed = std::find_if(std::make_reverse_iterator(failure), all.crend(),
                                         [](const HeardEvents::Event &event) { return event.type == QAccessible::Focus; });
        QVERIFY(landed != all.crend());
        QVERIFY2(landed->name == u"Menu"_s, "the failure was read out before the keyboard was heard on the inbox");
        QVERIFY(std::none_of(failure, all.cend(),
                             [](const HeardEvents::Event &event) { return event.type == QAccessible::Focus; }));
    }

    // Asked for again from the keyboard (F5) and failing again, the list is
    // heard failing again, though its words on screen stay the same; the
    // same words shown for the other list are heard too, as it is chosen
    // and again as the first is chosen back.
    void aListAskedForAgainIsHeardAgain()
    {
        const ScriptedAnswer fails = ScriptedAnswer::raw(500, "Internal Server Error");
        m_server.on("GET", kInProgress, fails, 1);
        m_server.on("GET", kInProgress, fails.heldBack(), 1);
        m_server.on("GET", kCompleted, fails.heldBack(), 1);
        openInbox();
        settle();
        QCOMPARE(m_inbox->errorMessageLabel()->text(), somethingWentWrong());

        HeardEvents heard;
        // By way of the accessibility bus, so the key lands a moment later.
        QTest::keyClick(SceneTest::window(), Qt::Key_F5);
        answerOnceTheWaitIsHeard(heard);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_server.requests("GET", kInProgress).size(), 2);
        QCOMPARE(heard.announcements(), (QStringList{kWait, somethingWentWrong()}));

        heard.clear();
        QTest::mouseClick(m_inbox->segmentMenuView()->deliveredButton(), Qt::LeftButton);
        answerOnceTheWaitIsHeard(heard);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(heard.announcements(), (QStringList{kWait, somethingWentWrong()}));

        QTest::mouseClick(m_inbox->segmentMenuView()->inProgressButton(), Qt::LeftButton);
        QCOMPARE(m_inbox->errorMessageLabel()->text(), somethingWentWrong());
        QCOMPARE(heard.announcements(), (QStringList{kWait, somethingWentWrong(), somethingWentWrong()}));
    }

    // F5 pressed again and again, each press after an answer asking again
    // and each wait turning the next press away, is one try: the first key
    // turned away says the wait, keys say it again no sooner than two
    // seconds after, and only the waits that said it end in "Done"; the
    // others, short and unheard, end in silence.
    void aBurstOfF5IsHeardAsOneTry()
    {
        m_server.on("GET", kInProgress, orders({order(u"P-1"_s, false)}), 1);
        openInbox();
        settle();
        m_server.on("GET", kInProgress, orders({order(u"P-1"_s, false)}).heldBack());

        // Typed where the keyboard is, as a person's key is.
        const auto pressF5 = [] {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : SceneTest::window(), Qt::Key_F5);
        };
        HeardEvents heard;
        QElapsedTimer burst;
        burst.start();
        constexpr int kWaits = 5;
        for (int i = 0; i < kWaits; ++i) {
            pressF5();
            QTRY_COMPARE_WITH_TIMEOUT(m_server.heldBackCount(), 1, 10000);
            QVERIFY(ActivityIndicator::shared().isShown());
            pressF5();
            QCOMPARE(m_server.release(), 1);
            settle();
        }
        const qint64 took = burst.elapsed();
        QCOMPARE(m_server.requests("GET", kInProgress).size(), 1 + kWaits);
        const QStringList said = heard.announcements();
        const qsizetype tries = said.count(kWait);
        QVERIFY2(tries >= 1 && tries <= 1 + took / 2000,
                 qPrintable(u"in %1 ms: "_s.arg(took) + said.join(u", "_s)));
        QStringList heardTries;
        for (qsizetype i = 0; i < tries; ++i)
            heardTries << kWait << u"Done"_s;
        QCOMPARE(said, heardTries);
    }

    // The completed list kept from before shows at once as it is chosen,
    // with no wait, and is heard so; its answer, as empty, comes after with
    // nothing to wait for, and the words that still show are not said
    // again. F5 does the same.
    void aKeptListIsNotHeardTwice()
    {
        // Each answer is kept in its turn: which one is kept tells it was handled.
        const auto emptyList = [](int page) { return QJsonObject{{"orders", QJsonArray{}}, {"page", page}}; };
        const auto kept = [] {
            return Repository::user().objectForKey(Repository::UserSpecific::completedOrders).toMap().value("page");
        };
        Repository::user().saveObject(QVariant(emptyList(0).toVariantMap()), Repository::UserSpecific::completedOrders);
        m_server.on("GET", kInProgress, orders({order(u"P-1"_s, false)}));
        m_server.on("GET", kCompleted, SceneTest::success(emptyList(1)), 1);
        m_server.on("GET", kCompleted, SceneTest::success(emptyList(2)), 1);
        openInbox();
        settle();

        HeardEvents heard;
        QTest::mouseClick(m_inbox->segmentMenuView()->deliveredButton(), Qt::LeftButton);
        QCOMPARE(heard.announcements(), QStringList{u"No orders found"_s});
        QTRY_COMPARE_WITH_TIMEOUT(kept(), QVariant(1), 10000);
        QCOMPARE(heard.announcements(), QStringList{u"No orders found"_s});

        // By way of the accessibility bus, so the key lands a moment later.
        QTest::keyClick(SceneTest::window(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(kept(), QVariant(2), 10000);
        QVERIFY(m_inbox->errorView()->isVisible());
        QCOMPARE(m_inbox->errorMessageLabel()->text(), u"No orders found"_s);
        QCOMPARE(heard.announcements(), QStringList{u"No orders found"_s});
        QCOMPARE(ActivityIndicator::shared().lockCount(), 0);
    }

    // Track opens the tracking screen as its history is asked for: the
    // keyboard moves to the new screen while the wait still shows, and that
    // is its outcome; the end of the wait is not read out after it.
    void trackIsHeardAsTheNewScreenWithoutDone()
    {
        m_server.on("GET", kInProgress, orders({order(u"TN-5"_s, true)}));
        m_server.on("GET", "/track/TN-5/status/",
                    SceneTest::success(QJsonObject{
                                           {"trans_status",
                                            QJsonObject{{"latest", QJsonObject{{"status_code", "DSP"},
                                                                               {"status_name", "Dispatched"},
                                                                               {"created_at", "2030-05-01T10:00:00+0000"},
                                                                               {"comments", QJsonArray{}}}}}}})
                        .heldBack());
        openInbox();
        settle();
        UITableView *list = m_inbox->ordersInProgressTableView();
        list->layoutIfNeeded();
        auto *card = qobject_cast<InProgressTableViewCell *>(list->cellForRowAt({1, 0}));
        QVERIFY(card);
        MVButton *track = card->rightButton();
        QCOMPARE(track->text(), localized(u"Track_Order_Title"_s));
        track->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), track);

        HeardEvents heard;
        // By way of the accessibility bus, so the key lands a moment later.
        QTest::keyClick(track, Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<TrackingOrderTimelineViewController *>(m_nav->topViewController()));
        auto *tracking = static_cast<TrackingOrderTimelineViewController *>(m_nav->topViewController());
        QTRY_VERIFY(tracking->isAncestorOf(QApplication::focusWidget()));
        answerOnceTheWaitIsHeard(heard);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(tracking->findChild<UITableView *>(u"timeLineTableView"_s)->numberOfRowsInSection(0), 1);
        QVERIFY(tracking->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(tracking->isAncestorOf(qobject_cast<QWidget *>(heard.lastAbout(QAccessible::Focus))));
        QCOMPARE(heard.announcements(), QStringList{kWait});
    }
};

QTEST_MAIN(tst_InboxOutcomesScreenReader)
#include "tst_InboxOutcomesScreenReader.moc"
