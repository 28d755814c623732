// A screen whose load failed says so in place of what it would show, with a
// way to try again: the order's timeline, and the days and slots offered for
// a delivery. One table: each screen's load against each way a request
// fails (an error page, a refused connection, no answer within the API's
// 30 s). The alert tells the failure in the app's words; once it is
// answered the words stand in place of the content and the keyboard is on
// Try again, heard there once (the words were heard with the alert). F5,
// with the keyboard elsewhere on the screen, sends the request once more; it
// fails again: the words stay and are heard again as its outcome, and no
// alert comes. Try again, reached by Tab and pressed from the keyboard,
// sends it once more; it is answered: the content replaces the words and
// has the keyboard. Qt passes what is heard on only while its bridge is up:
// run through tests/support/with-screen-reader-session.

#include "RequestFailures.h"
#include "ShellTestSupport.h"

#include "core/Order.h"
#include "core/SchedulingLocationDetails.h"
#include "kit/AppNavigationController.h"
#include "kit/LoadFailureView.h"
#include "kit/MVButton.h"
#include "kit/ViewController.h"
#include "platform/controls/UIHorizontalScrollView.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "platform/ui/FocusRing.h"
#include "scenes/ScheduleInformation/DateSelectionView.h"
#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"
#include "scenes/ScheduleInformation/ScheduleInformationViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineViewController.h"
#include "support/HeardEvents.h"

#include <QJsonArray>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;
using RequestFailures::Failure;
using RequestFailures::Words;
using RequestFailures::kLongestMs;

namespace {

// The screens, each by the load it makes.
enum class Screen {
    Timeline,   // GET track/<number>/status/: the rows under the progress strip
    TimeSlots,  // GET timeslot/: the strip of days and the row of slots
};

const QString kWait = u"Please wait"_s;
const QString kTrackingNumber = u"ZV100200301"_s;

QByteArray pathOf(Screen screen)
{
    if (screen == Screen::Timeline)
        return "/track/" + kTrackingNumber.toUtf8() + "/status/";
    return "/timeslot/";
}

// What the load gets once the server answers.
ScriptedAnswer answerOf(Screen screen)
{
    if (screen == Screen::Timeline) {
        const QJsonObject picked{{"status_code", "PKD"},
                                 {"status_name", "Picked up"},
                                 {"created_at", "2030-05-01T10:00:00+0000"},
                                 {"comments", QJsonArray{}}};
        return SceneTest::success(QJsonObject{{"trans_status", QJsonObject{{"history", QJsonArray{picked}}}}});
    }
    return SceneTest::success(ShellTest::timeSlotsOffered());
}

// The queued turn in which a wait that ended hears its outcome.
void letTheAnswerHaveItsTurn()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

} // namespace

Q_DECLARE_METATYPE(Screen)

class tst_LoadFailuresInPlace : public QObject
{
    Q_OBJECT

public:
    // Two rows wait out the API's 30 s twice each.
    static void initMain() { RequestFailures::allowForTheApisTimeOut(); }

private:
    LoopbackHttpServer m_api;
    QTemporaryDir m_documents;

    // Pushed over a stand-in for the screen that opens it, as its opener does.
    static UIViewController *open(Screen screen)
    {
        auto *navigation = new AppNavigationController(new UIViewController);
        SceneTest::window()->setRootViewController(navigation);
        UIViewController *shown = nullptr;
        if (screen == Screen::Timeline) {
            TrackingOrderTimelineViewController *timeline = ViewController::trackingOrderTimelineViewController();
            timeline->router()->dataDestination()->setOrderTrackingNumber(kTrackingNumber);
            shown = timeline;
        } else {
            const auto next = ScheduleInformation::newScreen();
            next.dataDestination->setScheduledOrder(ShellTest::orderToSchedule());
            next.dataDestination->setLocationDetails(ShellTest::deliveryPoint());
            shown = next.viewController;
        }
        navigation->pushViewController(shown, false);
        return shown;
    }

    // What the load fills.
    static QWidget *contentOf(UIViewController *shown)
    {
        if (auto *timeline = qobject_cast<TrackingOrderTimelineViewController *>(shown))
            return timeline->timeLineTableView()->parentWidget();
        return static_cast<ScheduleInformationViewController *>(shown)->dateScrollView();
    }

    static bool contentArrived(UIViewController *shown)
    {
        if (auto *timeline = qobject_cast<TrackingOrderTimelineViewController *>(shown))
            return timeline->timeLineTableView()->isVisible() && timeline->timeLineTableView()->numberOfRowsInSection(0) == 1;
        auto *days = static_cast<ScheduleInformationViewController *>(shown);
        return days->dateScrollView()->isVisible() && days->dateScrollView()->findChildren<DateSelectionView *>().size() == 2;
    }

    static void settle()
    {
        QTRY_COMPARE_WITH_TIMEOUT(ActivityIndicator::shared().lockCount(), 0, kLongestMs);
        letTheAnswerHaveItsTurn();
    }

    // Tab, as a keyboard user does, until the keyboard is on target.
    static void tabTo(const QWidget *target)
    {
        for (int i = 0; i < 10 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(SceneTest::startApi(m_api, m_documents));
    }

    void init()
    {
        m_api.reset();
        QVERIFY(m_api.listenAgain());
        SceneTest::resetState();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
    }

    void cleanup() { RequestFailures::cleanUp({&m_api}); }

    void failedLoadIsToldInPlaceWithATryAgain_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<Words>("words");
        const QList<std::pair<const char *, Screen>> screens = {
            {"timeline", Screen::Timeline},
            {"time-slots", Screen::TimeSlots},
        };
        const QList<std::tuple<const char *, Failure, Words>> failures = {
            {"500", Failure::Status500, Words::Server},
            {"refused", Failure::Refused, Words::Network},
            {"timed-out", Failure::TimedOut, Words::TimedOut},
        };
        for (const auto &[screenName, screen] : screens) {
            for (const auto &[failureName, failure, words] : failures)
                QTest::addRow("%s-%s", screenName, failureName) << screen << failure << words;
        }
    }

    void failedLoadIsToldInPlaceWithATryAgain()
    {
        QFETCH(Screen, screen);
        QFETCH(Failure, failure);
        QFETCH(Words, words);
        const QString told = RequestFailures::wordsFor(words);
        const QByteArray path = pathOf(screen);
        // The load and the next request fail; the one after is answered.
        RequestFailures::script(m_api, "GET", path, failure, 2);
        m_api.on("GET", path, answerOf(screen));
        // A refused connection never reaches the server to be counted.
        const bool counted = failure != Failure::Refused;
        const auto sent = [this, path] { return m_api.requests("GET", path).size(); };

        HeardEvents heard;
        QPointer<UIViewController> shown = open(screen);
        auto *inPlace = shown->findChild<LoadFailureView *>();
        QVERIFY(inPlace);
        MVButton *tryAgain = inPlace->tryAgainButton();

        // The alert tells the failure; its words stand in place under it.
        QTRY_VERIFY_WITH_TIMEOUT(!SceneTest::alerts().isEmpty(), kLongestMs);
        settle();
        QCOMPARE(SceneTest::alertMessages(), QStringList{told});
        QVERIFY(inPlace->isVisible());
        QCOMPARE(inPlace->messageLabel()->text(), told);
        QVERIFY(!contentOf(shown)->isVisible());
        if (counted)
            QCOMPARE(sent(), 1);
        QVERIFY(!heard.namesOf(QAccessible::Focus).contains(tryAgain->text()));
        QVERIFY(!heard.announcements().contains(told));

        // Answered, the alert gives the keyboard to Try again, heard there
        // once; the words, heard with the alert, are not read out again.
        heard.clear();
        QVERIFY(SceneTest::alerts().constFirst()->triggerAction(u"Okay"_s));
        QTRY_VERIFY(SceneTest::alerts().isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), tryAgain);
        QCOMPARE(tryAgain->text(), localized(u"Try_Again_Button"_s));
        QTRY_COMPARE(heard.namesOf(QAccessible::Focus), QStringList{tryAgain->text()});
        QVERIFY(!heard.announcements().contains(told));

        // F5 with the keyboard elsewhere (on Back): the request goes once
        // more and fails again; the words stay and are heard again as its
        // outcome, with no alert; the keyboard stays where it was.
        QTest::keyClick(tryAgain, Qt::Key_Tab);
        QWidget *elsewhere = QApplication::focusWidget();
        QVERIFY(elsewhere && elsewhere != tryAgain);
        heard.clear();
        QTest::keyClick(elsewhere, Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(heard.announcements().contains(told), kLongestMs);
        settle();
        QStringList said = heard.announcements();
        said.removeAll(kWait);  // read out when it lasted
        QCOMPARE(said, QStringList{told});
        QVERIFY(SceneTest::alerts().isEmpty());
        QVERIFY(inPlace->isVisible());
        QCOMPARE(inPlace->messageLabel()->text(), told);
        QCOMPARE(QApplication::focusWidget(), elsewhere);
        if (counted)
            QCOMPARE(sent(), 2);

        // Try again, reached by Tab with its ring and pressed with Space:
        // the request goes once more and is answered; the content replaces
        // the words and has the keyboard, heard there once.
        tabTo(tryAgain);
        QCOMPARE(QApplication::focusWidget(), tryAgain);
        QCOMPARE(SceneTest::window()->focusRing()->target(), tryAgain);
        if (failure == Failure::Refused)
            QVERIFY(m_api.listenAgain());
        heard.clear();
        QTest::keyClick(tryAgain, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(!inPlace->isVisible(), kLongestMs);
        settle();
        QVERIFY(contentArrived(shown));
        QCOMPARE(sent(), counted ? 3 : 1);
        QVERIFY(SceneTest::alerts().isEmpty());
        QWidget *content = contentOf(shown);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == content || content->isAncestorOf(focus));
        const QList<HeardEvents::Event> landed = heard.of(QAccessible::Focus);
        QCOMPARE(landed.size(), 1);
        auto *landedOn = qobject_cast<QWidget *>(landed.constFirst().object.data());
        QVERIFY(landedOn == content || content->isAncestorOf(landedOn));
        QVERIFY(!heard.announcements().contains(told));
    }
};

QTEST_MAIN(tst_LoadFailuresInPlace)
#include "tst_LoadFailuresInPlace.moc"
