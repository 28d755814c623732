// The place search as a screen reader hears it, through Qt's accessibility
// bridge: a new list of places as how many were found; a search that found
// none, or failed, as the words shown in place of the rows, told apart; the
// places as the keys reach them from the field.
// Qt passes these on only while its bridge is up: run through
// tests/support/with-screen-reader-session.

#include "../ScheduleLocationSelection/LocationTestSupport.h"
#include "support/HeardEvents.h"
#include "support/SceneTestEnvironment.h"

#include "kit/AppNavigationController.h"
#include "kit/GooglePlaceSearchDelegate.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace LocationTest;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

const QByteArray kSuggest = "/geo/api";
const QByteArray kLookup = "/geo/lookup";

class NoPick final : public GooglePlaceSearchDelegate
{
public:
    void didSelectPlace(const Place &) override {}
    void didFailToFetchPlace() override {}
    void didErrorInPlaceSearch() override {}
};

// The suggestions from the test's server, each answer the search is given
// counted once it has it.
class CountedAutocomplete final : public PlaceAutocomplete
{
public:
    CountedAutocomplete(const QUrl &geo, std::shared_ptr<int> answers)
        : m_inner(geo, u"en"_s)
        , m_answers(std::move(answers))
    {
    }

    void findAutocompletePredictions(const QString &query, Completion completion) override
    {
        m_inner.findAutocompletePredictions(
            query, [answers = m_answers, completion = std::move(completion)](
                       const QList<AutocompletePrediction> &predictions, const std::optional<PlatformError> &error) {
                ++*answers;
                completion(predictions, error);
            });
    }
    void cancel() override { m_inner.cancel(); }

private:
    PhotonPlaceAutocomplete m_inner;
    std::shared_ptr<int> m_answers;
};

ScriptedAnswer places(int count)
{
    QList<std::pair<QString, int>> found;
    for (int i = 1; i <= count; ++i)
        found.append({u"Opera %1"_s.arg(i), 20 + i});
    return ScriptedAnswer::json(200, suggestions(found));
}

QString text(const char *key)
{
    return localized(QString::fromLatin1(key));
}

} // namespace

class tst_PlaceSearchScreenReader : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    NoPick m_noPick;
    QPointer<GooglePlaceSearchViewController> m_search;

    void openSearch()
    {
        auto *below = new UIViewController;
        SceneTest::window()->setRootViewController(new AppNavigationController(below));
        m_search = static_cast<GooglePlaceSearchViewController *>(GooglePlaceSearch::newScreen(&m_noPick));
        auto *navigation = new AppNavigationController(m_search);
        navigation->configureForModule(NavigationModule::googlePlaceSearch);
        below->present(navigation, false);
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
    }

    void type(const QString &typed) { QTest::keyClicks(m_search->searchTextField(), typed); }

private slots:
    void initTestCase()
    {
        QVERIFY2(HeardEvents::bridgeUp(), "run through tests/support/with-screen-reader-session");
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        installServices(m_server);
    }

    void init()
    {
        m_server.reset();
        QVERIFY(m_server.listenAgain());
        SceneTest::resetState();
    }

    void cleanup()
    {
        SceneTest::resetState();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_server.listenAgain());
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    void answerIsHeard_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("serverGone");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("shown");  // in place of the rows; empty: the rows show
        QTest::addColumn<QString>("said");
        QTest::newRow("three") << places(3) << false << 3 << QString() << u"3 places found"_s;
        QTest::newRow("one") << places(1) << false << 1 << QString() << u"1 place found"_s;
        QTest::newRow("none") << places(0) << false << 0 << text("No_Places_Found") << text("No_Places_Found");
        const QString failed = NetworkRequestConstants().WrongMSG();
        QTest::newRow("server-fails") << ScriptedAnswer::raw(500, "<h1>down</h1>", "text/html") << false << 0 << failed
                                      << failed;
        QTest::newRow("not-its-answer") << ScriptedAnswer::json(200, QJsonObject{{"type", "Feature"}}) << false << 0
                                        << failed << failed;
        const QString unreachable = NetworkRequestConstants().ServerUnreachableMSG();
        QTest::newRow("network-gone") << ScriptedAnswer() << true << 0 << unreachable << unreachable;
    }
    void answerIsHeard()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, serverGone);
        QFETCH(int, rows);
        QFETCH(QString, shown);
        QFETCH(QString, said);
        if (serverGone)
            m_server.refuseConnections();
        else
            m_server.on("GET", kSuggest, answer);
        openSearch();
        HeardEvents heard;
        type(u"opera"_s);
        QTRY_COMPARE(heard.announcements(), QStringList{said});
        QCOMPARE(m_search->searchResults().size(), rows);
        QCOMPARE(m_search->messageView()->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty())
            QCOMPARE(m_search->messageLabel()->text(), shown);
    }

    // Typing on, a list heard is not heard again while it stays the same;
    // another list is, and so are the words in place of the rows once rows
    // showed between; the same words still in place are not.
    void typingOnHearsWhatChanges()
    {
        const auto answers = std::make_shared<int>(0);
        const QUrl geo(m_server.baseUrl() + u"geo/"_s);
        PlaceAutocomplete::setFactory([geo, answers] { return std::make_unique<CountedAutocomplete>(geo, answers); });
        const auto restore = qScopeGuard([this] { installServices(m_server); });
        m_server.on("GET", kSuggest, [](const RecordedRequest &request) {
            const QString q = request.queryItems().value(u"q"_s);
            if (q.startsWith(u"opera h"_s))
                return places(1);
            return places(q.startsWith(u"op"_s) ? 3 : 0);
        });
        openSearch();
        HeardEvents heard;
        const QString three = u"3 places found"_s;
        const QString one = u"1 place found"_s;
        const QString none = text("No_Places_Found");

        type(u"op"_s);  // typed at once: only its last text is answered
        QTRY_COMPARE(*answers, 1);
        QCOMPARE(heard.announcements(), QStringList{three});
        type(u"era"_s);
        QTRY_COMPARE(*answers, 2);
        QCOMPARE(m_search->searchResults().size(), 3);
        QCOMPARE(heard.announcements(), QStringList{three});
        type(u" h"_s);
        QTRY_COMPARE(*answers, 3);
        QCOMPARE(heard.announcements(), (QStringList{three, one}));

        QTest::keyClick(m_search->searchTextField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_search->searchTextField(), Qt::Key_Backspace);
        QCOMPARE(m_search->searchResults().size(), 0);
        QVERIFY(!m_search->messageView()->isVisible());
        type(u"x"_s);
        QTRY_COMPARE(*answers, 4);
        QCOMPARE(heard.announcements(), (QStringList{three, one, none}));
        type(u"y"_s);
        QTRY_COMPARE(*answers, 5);
        QVERIFY(m_search->messageView()->isVisible());
        QCOMPARE(heard.announcements(), (QStringList{three, one, none}));
    }

    // From the keyboard the places are heard as the keyboard reaches them:
    // Down from the field on the first place, once, the next Down on the
    // next; Up from the first back on the field. Return in the field is
    // heard on the place it picks.
    void placesAreHeardAsTheKeysReachThem()
    {
        m_server.on("GET", kSuggest, places(2));
        // Held back: the search stays while what is heard is looked at.
        m_server.on("GET", kLookup,
                    ScriptedAnswer::json(200, QJsonDocument(lookedUp(21, 23.61, 58.47, u"Opera 1"_s))).heldBack());
        openSearch();
        QWindow *window = SceneTest::window()->windowHandle();
        UITextField *field = m_search->searchTextField();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        for (const char c : QByteArrayLiteral("opera"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(m_search->searchResults().size(), 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        UITableView *list = m_search->resultTableView();
        const QString first = u"Opera 1, Muscat, Oman"_s;
        const QString second = u"Opera 2, Muscat, Oman"_s;

        HeardEvents heard;
        QTest::keyClick(window, Qt::Key_Down);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(heard.namesOf(QAccessible::Focus), QStringList{first});
        QCOMPARE(heard.lastAbout(QAccessible::Focus), list->cellForRowAt({0, 0}));
        QCOMPARE(heard.of(QAccessible::Focus).constLast().role, QAccessible::ListItem);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(heard.namesOf(QAccessible::Focus), (QStringList{first, second, first}));

        heard.clear();
        QTest::keyClick(window, Qt::Key_Up);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(heard.of(QAccessible::Focus).size(), 1);
        QCOMPARE(heard.lastAbout(QAccessible::Focus), field);
        QCOMPARE(heard.of(QAccessible::Focus).constLast().role, QAccessible::EditableText);

        heard.clear();
        QTest::keyClick(window, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCOMPARE(heard.namesOf(QAccessible::Focus), QStringList{first});
        QTRY_COMPARE(m_server.heldBackCount("GET", kLookup), 1);
        QCOMPARE(heard.namesOf(QAccessible::Focus), QStringList{first});
        QCOMPARE(m_server.requests("GET", kLookup).constFirst().queryItems().value(u"osm_ids"_s), u"N21"_s);
        QCOMPARE(m_server.release(), 1);
        QTRY_VERIFY(!m_search);
    }

    // Return with no place to pick says again why there is none, each
    // time; with the rows not yet answered, or nothing typed, it says
    // nothing.
    void returnWithNoPlaceSaysWhy()
    {
        const auto holdBack = std::make_shared<bool>(false);
        m_server.on("GET", kSuggest, [holdBack](const RecordedRequest &) {
            return *holdBack ? places(0).heldBack() : places(0);
        });
        openSearch();
        QWindow *window = SceneTest::window()->windowHandle();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_search->searchTextField()));
        HeardEvents heard;
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(heard.announcements(), QStringList());
        // Typed, its rows not answered yet: nothing to say.
        *holdBack = true;
        for (const char c : QByteArrayLiteral("zzz"))
            QTest::keyClick(window, c);
        // The last text's request has come (those before it may have been
        // let go of before they left).
        QTRY_VERIFY(!m_server.requests("GET", kSuggest).isEmpty()
                    && m_server.requests("GET", kSuggest).constLast().queryItems().value(u"q"_s) == u"zzz"_s);
        QTest::keyClick(window, Qt::Key_Return);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(heard.announcements(), QStringList());
        QVERIFY(m_server.release() >= 1);
        const QString none = text("No_Places_Found");
        QTRY_COMPARE(heard.announcements(), QStringList{none});
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(heard.announcements(), (QStringList{none, none}));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(heard.announcements(), (QStringList{none, none, none}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_search->searchTextField()));
    }
};

QTEST_MAIN(tst_PlaceSearchScreenReader)
#include "tst_PlaceSearchScreenReader.moc"
