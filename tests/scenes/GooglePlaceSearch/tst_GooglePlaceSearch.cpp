/*
 * Qt Test cases for the place search screen, run against a loopback HTTP server whose answers to
 * suggestion requests and place lookups each test scripts. openSearch presents the search modally
 * over a root screen, both in AppNavigationControllers. A RecordingDelegate counts which outcome
 * the search reported. Before each test, init resets the server, the shared state and the
 * delegate. After each test, cleanup flushes deferred deletions and checks that the server
 * received nothing unexpected. The tests cover how typed words are marked in suggestions, when
 * queries are sent and how long they may be, and how stale or failed answers are handled. They
 * also cover what a pick reports and how the keyboard alone moves between the field and the rows.
 */
#include "../ScheduleLocationSelection/LocationTestSupport.h"
#include "support/SceneTestEnvironment.h"

#include "kit/AppNavigationController.h"
#include "kit/GooglePlaceSearchDelegate.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/PlaceLookup.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIWindow.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchResultCell.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/GooglePlaceSearch/SearchResultMarking.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWindow>

using namespace LocationTest;
using namespace Qt::StringLiterals;
using Ranges = QList<SearchResultMarking::Range>;

// Declared metatypes let Ranges and ScriptedAnswer serve as columns in data-driven tests.
Q_DECLARE_METATYPE(Ranges)
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// Request paths the server scripts and records: suggestions at kSuggest, place lookups at kLookup.
const QByteArray kSuggest = "/geo/api";
const QByteArray kLookup = "/geo/lookup";

class RecordingDelegate final : public GooglePlaceSearchDelegate
{
public:
    QList<Place> selected;
    int failed = 0;
    int errors = 0;
    void didSelectPlace(const Place &place) override { selected.append(place); }
    void didFailToFetchPlace() override { ++failed; }
    void didErrorInPlaceSearch() override { ++errors; }
    // All outcomes are summed, so a test can wait for the first report whatever kind it is.
    [[nodiscard]] int calls() const { return int(selected.size()) + failed + errors; }
};

// The search's place suggestions from the test's server, each query
// followed to its end: answered (whatever the search then makes of the
// answer), or dropped unanswered by cancel() or with the client.
class FollowedAutocomplete final : public PlaceAutocomplete
{
public:
    // Wraps a PhotonPlaceAutocomplete aimed at the server's geo/ path. The open counter is shared
    // by every client the factory makes, so a test can see when all of their queries have ended.
    FollowedAutocomplete(const LoopbackHttpServer &server, std::shared_ptr<int> open)
        : m_inner(QUrl(server.baseUrl() + u"geo/"_s), u"en"_s)
        , m_open(std::move(open))
    {
    }
    // Queries still counted as this client's are subtracted, so a client destroyed with queries in
    // flight counts them as ended.
    ~FollowedAutocomplete() override { *m_open -= m_mine; }
    Q_DISABLE_COPY_MOVE(FollowedAutocomplete)

    void findAutocompletePredictions(const QString &query, Completion completion) override
    {
        // The query is counted before it is forwarded, so the counter already shows it even if its
        // answer comes back at once.
        ++m_mine;
        ++*m_open;
        m_inner.findAutocompletePredictions(
            query, [this, round = m_round, completion = std::move(completion)](
                       const QList<AutocompletePrediction> &predictions, const std::optional<PlatformError> &error) {
                // The round captured at send time only matches when no cancel has come since.
                // After a cancel the query was already subtracted: send in round 0 (mine 1, open
                // 1), cancel (mine 0, open 0, round 1), and a late answer for round 0 leaves open
                // at 0. The count is lowered before completion runs, as completion may destroy
                // this client.
                if (round == m_round) {
                    --m_mine;
                    --*m_open;
                }
                // May release this client.
                completion(predictions, error);
            });
    }
    // Cancel counts every query this client still holds as ended and starts a new round, so
    // answers arriving later for them are not counted a second time.
    void cancel() override
    {
        m_inner.cancel();
        *m_open -= m_mine;
        m_mine = 0;
        ++m_round;
    }

private:
    PhotonPlaceAutocomplete m_inner;
    std::shared_ptr<int> m_open;  // of every client
    int m_mine = 0;
    int m_round = 0;
};

// Result labels may hold rich text with marks; parsing it as HTML yields the text a user reads.
QString plainTextOf(const QLabel *label)
{
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

class tst_GooglePlaceSearch : public QObject
{
    Q_OBJECT

private:
    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    RecordingDelegate m_delegate;
    QPointer<UIViewController> m_root;
    QPointer<AppNavigationController> m_presented;
    QPointer<GooglePlaceSearchViewController> m_search;

    // A root screen presenting the search the way the location screen does.
    void openSearch()
    {
        // The root sits in its own navigation controller as the window's root. The search is
        // wrapped in a second one, configured for the place search module and presented without
        // animation. Its view is expected to be loaded by the time present returns.
        m_root = new UIViewController;
        auto *nav = new AppNavigationController(m_root);
        SceneTest::window()->setRootViewController(nav);
        m_search = static_cast<GooglePlaceSearchViewController *>(GooglePlaceSearch::newScreen(&m_delegate));
        m_presented = new AppNavigationController(m_search);
        m_presented->configureForModule(NavigationModule::googlePlaceSearch);
        m_root->present(m_presented, false);
        QVERIFY(m_search->isViewLoaded());
    }

    void type(const QString &text)
    {
        // The field gets focus first, so keyClicks edits it as typing would.
        UITextField *field = m_search->searchTextField();
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    [[nodiscard]] QStringList rows() const
    {
        QStringList texts;
        // Rows are compared by each result's fullText.
        for (const AutocompletePrediction &prediction : m_search->searchResults())
            texts << prediction.fullText;
        return texts;
    }

    void pickRow(int row)
    {
        UITableView *table = m_search->resultTableView();
        // Layout runs first so the cell for the row exists before it is clicked at its centre.
        table->layoutIfNeeded();
        UITableViewCell *cell = table->cellForRowAt({0, row});
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }

    // The search counts as closed once the root is gone or it presents nothing.
    [[nodiscard]] bool searchClosed() const { return !m_root || !m_root->presentedViewController(); }

private slots:
    void initTestCase()
    {
        QVERIFY(SceneTest::startApi(m_server, m_documents));
        // Services are pointed at the loopback server once; the stale-answer test swaps the
        // autocomplete factory and then reinstalls them.
        installServices(m_server);
    }

    void init()
    {
        // Scripts and recorded requests are cleared and the delegate's counts zeroed, so each test
        // starts from nothing.
        m_server.reset();
        SceneTest::resetState();
        m_delegate = RecordingDelegate();
    }

    void cleanup()
    {
        SceneTest::resetState();
        // Objects scheduled with deleteLater are destroyed before the server is checked for
        // unexpected requests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
    }

    // --- marking the typed words ----------------------------------------

    void marking_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<Ranges>("marked");
        // Traced: "al str" marks "Al" at 0 and "Str" at 11 in "Al Khuwair Street", in any case.
        // Brackets at the ends of a word are trimmed, but inside a word they, "+", "." and "\" are
        // literal characters. Runs of blanks make no empty words, and overlapping marks such as
        // "mut" and "mutt" join into {0, 4}.
        QTest::newRow("two words, any case") << u"al str"_s << u"Al Khuwair Street"_s << Ranges{{0, 2}, {11, 3}};
        QTest::newRow("every a") << u"a"_s << u"Bandar Al"_s << Ranges{{1, 1}, {4, 1}, {7, 1}};
        QTest::newRow("brackets at the ends") << u"(opera)"_s << u"Royal Opera House"_s << Ranges{{6, 5}};
        QTest::newRow("open bracket trimmed") << u"a("_s << u"(a)"_s << Ranges{{1, 1}};
        QTest::newRow("bracket inside, literal") << u"a(b"_s << u"x a(b ab"_s << Ranges{{2, 3}};
        QTest::newRow("plus is literal") << u"a+b"_s << u"ab aab a+b"_s << Ranges{{7, 3}};
        QTest::newRow("lone bracket") << u"["_s << u"[Souq]"_s << Ranges{};
        QTest::newRow("backslash") << u"\\"_s << u"a\\b"_s << Ranges{};
        QTest::newRow("dot is literal") << u"s.q"_s << u"Souq s.q"_s << Ranges{{5, 3}};
        QTest::newRow("empty words") << u"  qurum  "_s << u"Qurum Beach"_s << Ranges{{0, 5}};
        QTest::newRow("overlapping marks join") << u"mut mutt"_s << u"Muttrah"_s << Ranges{{0, 4}};
    }
    void marking()
    {
        QFETCH(QString, typed);
        QFETCH(QString, suggestion);
        QFETCH(Ranges, marked);
        QCOMPARE(SearchResultMarking::markedRanges(suggestion, typed), marked);
        // Whatever is marked, the text shown is the suggestion as it stands.
        QTextDocument document;
        // The marked HTML, parsed back, must give the suggestion unchanged, so marking only adds
        // emphasis and never alters characters.
        document.setHtml(SearchResultMarking::markedText(suggestion, marked));
        QCOMPARE(document.toPlainText(), suggestion);
    }

    void suggestionIsNeverMarkup()
    {
        // Markup inside a suggestion is escaped, so no tag survives into the HTML and the plain
        // text reads exactly as the suggestion.
        const QString hostile = u"<img src=x> <b>Opera</b> &amp; Co"_s;
        const QString html = SearchResultMarking::markedText(hostile, SearchResultMarking::markedRanges(hostile, u"opera"_s));
        QVERIFY(!html.contains(u"<img"_s));
        QVERIFY(!html.contains(u"<b>"_s));
        QTextDocument document;
        document.setHtml(html);
        QCOMPARE(document.toPlainText(), hostile);
    }

    // --- searching as one types ------------------------------------------

    void everyChangeAsksAndRowsFollowTheText()
    {
        m_server.on("GET", kSuggest, [](const RecordedRequest &request) {
            const QString q = request.queryItems().value(u"q"_s);
            // The server echoes the query into both names, so the rows show which query they
            // answer.
            return ScriptedAnswer::json(200, suggestions({{q + u" Souq"_s, 11}, {q + u" Beach"_s, 12}}));
        });
        openSearch();
        QVERIFY(m_search->searchTextField()->hasFocus() || m_search->searchTextField()->isVisible());
        type(u"Qur"_s);
        QTRY_COMPARE(rows(), (QStringList{u"Qur Souq, Muscat, Oman"_s, u"Qur Beach, Muscat, Oman"_s}));
        QStringList asked;
        for (const RecordedRequest &request : m_server.requests("GET", kSuggest))
            asked << request.queryItems().value(u"q"_s);
        QCOMPARE(asked.last(), u"Qur"_s);
        // Three letters typed make at most three requests, the last one for the full text.
        QVERIFY(asked.size() <= 3);

        UITableView *table = m_search->resultTableView();
        table->layoutIfNeeded();
        auto *cell = qobject_cast<GooglePlaceSearchResultCell *>(table->cellForRowAt({0, 0}));
        QVERIFY(cell);
        QCOMPARE(plainTextOf(cell->textLabel()), u"Qur Souq, Muscat, Oman"_s);

        // Emptying the field empties the rows without asking.
        const int before = m_server.requestCount();
        // Select all, then Backspace, empties the field. With it empty, the rows are cleared and
        // no request is sent.
        QTest::keyClick(m_search->searchTextField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_search->searchTextField(), Qt::Key_Backspace);
        m_search->textFieldValueChanged();
        QCOMPARE(m_search->searchResults().size(), 0);
        QCOMPARE(m_server.requestCount(), before);
    }

    // A long paste asks about its first 200 UTF-16 units, cut between two
    // characters, never inside one.
    void longTextIsCutBeforeItIsSent_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("asked");
        // Traced at a cut of 200: a surrogate pair at 199 and 200 is dropped whole, while one
        // ending at 199 is kept. An "e" at 199 whose combining mark falls at 200 goes too. A flag
        // of two pairs starting at 198 is dropped entirely. For the Arabic row, 50 units after the
        // x's hold 16 whole letters.
        const QString a199(199, u'a');
        QString words;
        for (int i = 0; i < 4000; ++i)
            words += u"word%1 "_s.arg(i % 100);
        QTest::newRow("short") << u"Royal Opera House"_s << u"Royal Opera House"_s;
        QTest::newRow("exactly-200") << QString(200, u'b') << QString(200, u'b');
        QTest::newRow("4000-words") << words << words.left(200);
        QTest::newRow("pair-across-the-cut") << a199 + u"\U0001F600b"_s << a199;
        QTest::newRow("pair-ending-at-the-cut") << a199.left(198) + u"\U0001F600b"_s << a199.left(198) + u"\U0001F600"_s;
        QTest::newRow("combining-mark-after-the-cut") << a199 + u"e\u0301z"_s << a199;
        QTest::newRow("flag-across-the-cut") << a199.left(198) + u"\U0001F1F4\U0001F1F2z"_s << a199.left(198);
        // Letters of three units each: the cut at 200 falls in the seventeenth.
        QTest::newRow("arabic-with-marks") << QString(150, u'x') + u"\u0628\u064E\u0651"_s.repeated(20)
                                           << QString(150, u'x') + u"\u0628\u064E\u0651"_s.repeated(16);
    }
    void longTextIsCutBeforeItIsSent()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, asked);
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Royal Opera House"_s, 21}})));
        openSearch();
        // Pasting through the clipboard with Ctrl+V makes the whole text arrive as one change, so
        // exactly one request is sent. The field keeps the full pasted text while the query is
        // cut.
        QGuiApplication::clipboard()->setText(pasted);
        m_search->searchTextField()->setFocus();
        QTest::keyClick(m_search->searchTextField(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_search->searchTextField()->text(), pasted);
        QTRY_COMPARE(m_server.requests("GET", kSuggest).size(), 1);
        const QString q = m_server.requests("GET", kSuggest).first().queryItems().value(u"q"_s);
        QCOMPARE(q, asked);
        QVERIFY(q.size() <= GooglePlaceSearchViewController::maximumQueryLength);
        QTRY_COMPARE(rows().size(), 1);
    }

    // The rows answer the text that was asked about: only its words are marked.
    void wordsBeyondTheCutAreNotMarked()
    {
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Opera Souq"_s, 21}})));
        openSearch();
        // "Opera " plus 100 "x " runs to 206 units, so "Souq" lies past the cut and was never
        // asked about. Only "Opera" at {0, 5} is marked, though "Souq" appears in the row.
        const QString pasted = u"Opera "_s + u"x "_s.repeated(100) + u"Souq"_s;
        QGuiApplication::clipboard()->setText(pasted);
        m_search->searchTextField()->setFocus();
        QTest::keyClick(m_search->searchTextField(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(rows(), QStringList{u"Opera Souq, Muscat, Oman"_s});
        UITableView *table = m_search->resultTableView();
        table->layoutIfNeeded();
        auto *cell = qobject_cast<GooglePlaceSearchResultCell *>(table->cellForRowAt({0, 0}));
        QVERIFY(cell);
        const QString row = u"Opera Souq, Muscat, Oman"_s;
        QCOMPARE(cell->textLabel()->text(), SearchResultMarking::markedText(row, Ranges{{0, 5}}));
    }

    // The field's clear button is named for a screen reader; its icon says
    // nothing.
    void clearButtonIsNamed()
    {
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Opera"_s, 21}})));
        openSearch();
        type(u"op"_s);
        // Typing shows the clear button. Only children with the Button role are collected, and
        // exactly one is expected, named "Clear text".
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(m_search->searchTextField());
        QStringList buttons;
        for (int i = 0; i < field->childCount(); ++i) {
            if (field->child(i)->role() == QAccessible::Button)
                buttons << field->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(buttons, QStringList{u"Clear text"_s});
        QTRY_COMPARE(rows().size(), 1);
    }

    // "Op" is answered after "Ope": the rows stay those of "Ope".
    void answersOfEarlierTextAreDropped()
    {
        // The factory is swapped for FollowedAutocomplete sharing the open counter. The scope
        // guard reinstalls the normal services when the test returns, even after a failed check.
        // Only the answer for "Op" is held back.
        const auto open = std::make_shared<int>(0);
        PlaceAutocomplete::setFactory([this, open] { return std::make_unique<FollowedAutocomplete>(m_server, open); });
        const auto restore = qScopeGuard([this] { installServices(m_server); });
        m_server.on("GET", kSuggest, [](const RecordedRequest &request) {
            const QString q = request.queryItems().value(u"q"_s);
            const ScriptedAnswer answer = ScriptedAnswer::json(200, suggestions({{q + u" House"_s, 21}}));
            return q == u"Op"_s ? answer.heldBack() : answer;
        });
        openSearch();
        type(u"Op"_s);
        // Waiting for the held answer ensures "Op" has been sent before "e" changes the text to
        // "Ope".
        QTRY_COMPARE(m_server.heldBackCount(), 1);
        type(u"e"_s);
        QTRY_COMPARE(rows(), QStringList{u"Ope House, Muscat, Oman"_s});
        // Releasing the held answer lets the "Op" query end; its answer must not replace the rows
        // of "Ope".
        QCOMPARE(m_server.release(), 1);
        // The query for "Op" has come to its end, its answer dropped by the
        // search or never taken.
        QTRY_COMPARE(*open, 0);
        QCOMPARE(rows(), QStringList{u"Ope House, Muscat, Oman"_s});
    }

    // A failed query leaves no rows and says so in their place, told apart
    // from one that found nothing; rows take the words' place again.
    void failedQueryLeavesNoRows()
    {
        // Scripted so that "O", "Op", "Ope" and "Oper" get one row, a server error, no rows and
        // one row in turn. This lets each state be seen taking over from the one before.
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Opera"_s, 21}})), 1);
        m_server.on("GET", kSuggest, ScriptedAnswer::raw(500, "down"), 1);
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({})), 1);
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Opera House"_s, 22}})));
        openSearch();
        type(u"O"_s);
        QTRY_COMPARE(rows().size(), 1);
        QVERIFY(!m_search->messageView()->isVisible());
        type(u"p"_s);
        QTRY_VERIFY(m_search->messageView()->isVisible());
        QCOMPARE(rows().size(), 0);
        // A failed query shows WrongMSG in the message view; a query that found nothing shows
        // "No_Places_Found" instead.
        QCOMPARE(m_search->messageLabel()->text(), NetworkRequestConstants().WrongMSG());
        type(u"e"_s);
        QTRY_COMPARE(m_search->messageLabel()->text(), localized(u"No_Places_Found"_s));
        QVERIFY(m_search->messageView()->isVisible());
        type(u"r"_s);
        QTRY_COMPARE(rows().size(), 1);
        QVERIFY(!m_search->messageView()->isVisible());
        // Emptied, the field shows neither rows nor words.
        QTest::keyClick(m_search->searchTextField(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_search->searchTextField(), Qt::Key_Backspace);
        QCOMPARE(rows().size(), 0);
        QVERIFY(!m_search->messageView()->isVisible());
    }

    // --- picking a suggestion --------------------------------------------

    void pickOutcomes_data()
    {
        // The lookup answer decides the outcome: a found place is selected, an empty array counts
        // as failed, and a 500 counts as an error. In every case the search closes after exactly
        // one lookup.
        QTest::addColumn<ScriptedAnswer>("lookup");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("errors");
        QTest::newRow("found") << ScriptedAnswer::json(200, QJsonDocument(lookedUp(21, 23.6133, 58.4667, u"Opera"_s)))
                               << 1 << 0 << 0;
        QTest::newRow("nothing found") << ScriptedAnswer::json(200, QJsonDocument(QJsonArray())) << 0 << 1 << 0;
        QTest::newRow("lookup fails") << ScriptedAnswer::raw(500, "down") << 0 << 0 << 1;
    }
    void pickOutcomes()
    {
        QFETCH(ScriptedAnswer, lookup);
        QFETCH(int, selected);
        QFETCH(int, failed);
        QFETCH(int, errors);
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Royal Opera House"_s, 21}})));
        m_server.on("GET", kLookup, lookup);
        openSearch();
        type(u"opera"_s);
        QTRY_COMPARE(rows().size(), 1);
        pickRow(0);
        QTRY_COMPARE(m_delegate.calls(), 1);
        QCOMPARE(m_delegate.selected.size(), selected);
        QCOMPARE(m_delegate.failed, failed);
        QCOMPARE(m_delegate.errors, errors);
        QTRY_VERIFY(searchClosed());
        const QList<RecordedRequest> asked = m_server.requests("GET", kLookup);
        QCOMPARE(asked.size(), 1);
        // The suggestion's place id 21 is asked for as osm_ids "N21".
        QCOMPARE(asked.first().queryItems().value(u"osm_ids"_s), u"N21"_s);
        if (selected)
            QCOMPARE(m_delegate.selected.first().coordinate, QGeoCoordinate(23.6133, 58.4667));
    }

    void suggestionWithoutPlaceKeepsTheSearchOpen()
    {
        // A suggestion with place id 0 reports an error at once. No lookup is made, and after a
        // short wait the search is still open with its row.
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Somewhere"_s, 0}})));
        openSearch();
        type(u"some"_s);
        QTRY_COMPARE(rows().size(), 1);
        pickRow(0);
        QCOMPARE(m_delegate.errors, 1);
        QTest::qWait(50);
        QVERIFY(!searchClosed());
        QCOMPARE(rows().size(), 1);
        QVERIFY(m_server.requests("GET", kLookup).isEmpty());
    }

    // --- the keyboard alone ---------------------------------------------

    // Typed into the field, a suggestion is picked from the keyboard: Down
    // from the field goes to the first, Up from it back to the field, and
    // Return in the field picks the first, as Down and Return do; the rows
    // are reached by Tab too. Escape instead closes the search with nothing
    // picked.
    void keyboardPicksAResult_data()
    {
        QTest::addColumn<QList<int>>("keys");
        // A picked value other than -1 is the place id whose lookup is expected; -1 means the
        // search closed with nothing picked.
        QTest::addColumn<int>("picked");   // -1: none, the search closed
        QTest::newRow("down-and-return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 21;
        QTest::newRow("down-and-space") << QList<int>{Qt::Key_Down, Qt::Key_Space} << 21;
        QTest::newRow("down-down-and-return") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << 22;
        QTest::newRow("down-up-down-down-and-return")
            << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << 22;
        QTest::newRow("return-in-the-field") << QList<int>{Qt::Key_Return} << 21;
        QTest::newRow("enter-in-the-field") << QList<int>{Qt::Key_Enter} << 21;
        QTest::newRow("down-up-and-return-in-the-field") << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << 21;
        QTest::newRow("tab-down-and-return") << QList<int>{Qt::Key_Tab, Qt::Key_Down, Qt::Key_Return} << 22;
        QTest::newRow("tab-and-space-on-the-first") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 21;
        QTest::newRow("escape-from-the-field") << QList<int>{Qt::Key_Escape} << -1;
        QTest::newRow("escape-from-the-list") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape} << -1;
    }

    void keyboardPicksAResult()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, picked);
        m_server.on("GET", kSuggest, ScriptedAnswer::json(200, suggestions({{u"Royal Opera House"_s, 21},
                                                                             {u"Opera Galleria"_s, 22}})));
        // The lookup answer is built for the expected id; when picked is -1 it is never requested.
        m_server.on("GET", kLookup, ScriptedAnswer::json(200, QJsonDocument(lookedUp(picked, 23.6133, 58.4667, u"Opera"_s))));
        openSearch();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        QWindow *window = SceneTest::window()->windowHandle();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_search->searchTextField()));
        // Typed through the window handle so keys follow the application's focus, starting in the
        // field.
        for (const char c : QByteArrayLiteral("opera"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(rows().size(), 2);
        for (int key : std::as_const(keys))
            QTest::keyClick(window, Qt::Key(key));
        QTRY_VERIFY(searchClosed());
        // Escape closes the search with no report and no lookup.
        if (picked < 0) {
            QCOMPARE(m_delegate.calls(), 0);
            QVERIFY(m_server.requests("GET", kLookup).isEmpty());
            return;
        }
        QTRY_COMPARE(m_delegate.selected.size(), 1);
        // The lookup names the id of the row the keys reached, showing which suggestion was
        // picked.
        QCOMPARE(m_server.requests("GET", kLookup).first().queryItems().value(u"osm_ids"_s), u"N%1"_s.arg(picked));
    }

    // Down takes the keyboard to the first place, with the ring round it;
    // Up from there gives it back to the field, where typing goes on at
    // the end of the text. Up in the field, or on a later place, stays.
    void upFromTheFirstPlaceGoesBackToTyping()
    {
        // Queries containing "h" get one row and others get two. Typing on after returning to the
        // field therefore shows visibly new rows.
        m_server.on("GET", kSuggest, [](const RecordedRequest &request) {
            if (request.queryItems().value(u"q"_s).contains(u"h"_s))
                return ScriptedAnswer::json(200, suggestions({{u"Royal Opera House"_s, 21}}));
            return ScriptedAnswer::json(200, suggestions({{u"Royal Opera House"_s, 21}, {u"Opera Galleria"_s, 22}}));
        });
        openSearch();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        QWindow *window = SceneTest::window()->windowHandle();
        UITextField *field = m_search->searchTextField();
        UITableView *table = m_search->resultTableView();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        for (const char c : QByteArrayLiteral("opera"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(rows().size(), 2);
        // Up in the field with rows present keeps the focus in the field.
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
        QCOMPARE(table->currentRow(), IndexPath(0, 0));
        // The window's focus ring is drawn round the current cell.
        QCOMPARE(SceneTest::window()->focusRing()->target(), table->currentCell());
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(table->currentRow(), IndexPath(0, 1));
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
        QCOMPARE(table->currentRow(), IndexPath(0, 0));
        // Up from the first row returns focus to the field with its text intact, nothing selected
        // and the cursor at 5, the end. Typing therefore appends.
        QTest::keyClick(window, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(field->text(), u"opera"_s);
        QVERIFY(!field->hasSelectedText());
        QCOMPARE(field->cursorPosition(), 5);
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, 'h');
        QCOMPARE(field->text(), u"opera h"_s);
        // The new text "opera h" brings the single matching row, and nothing has been picked.
        QTRY_COMPARE(rows(), QStringList{u"Royal Opera House, Muscat, Oman"_s});
        QVERIFY(!searchClosed());
        QCOMPARE(m_delegate.calls(), 0);
    }

    // Return in the field with no place to pick (none found, the search
    // failed, nothing typed) picks nothing and leaves the keyboard in the
    // field; the search stays open.
    void returnWithNoPlacePicksNothing_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("typed");
        QTest::newRow("none-found") << ScriptedAnswer::json(200, suggestions({})) << u"zzz"_s;
        QTest::newRow("search-failed") << ScriptedAnswer::raw(500, "down") << u"zzz"_s;
        QTest::newRow("nothing-typed") << ScriptedAnswer() << QString();
    }
    void returnWithNoPlacePicksNothing()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, typed);
        // No answer is scripted when nothing is typed, as no query should go out.
        if (!typed.isEmpty())
            m_server.on("GET", kSuggest, answer);
        openSearch();
        QVERIFY(QTest::qWaitForWindowActive(SceneTest::window()));
        QWindow *window = SceneTest::window()->windowHandle();
        UITextField *field = m_search->searchTextField();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        for (const QChar c : typed)
            QTest::keyClick(window, c.toLatin1());
        if (!typed.isEmpty())
            QTRY_VERIFY(m_search->messageView()->isVisible());
        // Neither Return nor the following Down moves focus out of the field. The text stays as
        // typed, no lookup is made and the search stays open.
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
        QCOMPARE(field->text(), typed);
        QVERIFY(!searchClosed());
        QCOMPARE(m_delegate.calls(), 0);
        QVERIFY(m_server.requests("GET", kLookup).isEmpty());
    }
};

QTEST_MAIN(tst_GooglePlaceSearch)
#include "tst_GooglePlaceSearch.moc"
