/*
 * Qt Test cases for the country picker, which lists countries read from a JSON resource, filters
 * them as the user types and reports the tapped one to its CountrySearchDelegate before it closes.
 * Before each test, init presents a fresh picker inside an AppNavigationController over a bare
 * root view controller, with an Opener recording every report. After each test, cleanup drops the
 * window. Most tests call loadSmallList first, which replaces the bundled list with the seven
 * entries of smallList written into the documents directory. The tests then drive the picker
 * through its search bar, table view, close item and keyboard, and compare the filtered data with
 * the rows shown.
 */
#include "support/SceneTestEnvironment.h"

#include "kit/AppNavigationController.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationItem.h"
#include "scenes/CountrySelection/CountrySelectionViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolButton>

using namespace SceneTest;
using namespace Qt::StringLiterals;

namespace {

// Out of alphabetical order on purpose; one entry without a name, one
// without a dial code.
const QByteArray smallList = R"({"countryList": [
    {"name": "Zeta", "dial_code": "+968", "code": "ZZ"},
    {"name": "Alpha", "dial_code": "+1 684", "code": "AA"},
    {"name": "Oman", "dial_code": "+968", "code": "OM"},
    {"name": "Romania", "dial_code": "+40", "code": "RO", "extra": 1},
    {"dial_code": "+99", "code": "NN"},
    {"name": "Nodial", "code": "ND"},
    {"name": 7, "dial_code": "+7", "code": "SV"}
], "other": true})";

// Records what the picker reports.
class Opener : public QObject, public CountrySearchDelegate
{
public:
    // Each report is appended in order, so tests can check both how many reports came and which
    // country each one named.
    QList<CountryList> chosen;
    void didSelectCountry(const CountryList &country) override { chosen.append(country); }
};

QStringList names(const QList<CountryList> &list)
{
    QStringList result;
    for (const CountryList &country : list)
        result.append(country.name.value_or(QStringLiteral("<none>")));
    return result;
}

} // namespace

class TestCountrySelection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The API server and the documents directory are started once and shared by every test in
        // the case.
        QVERIFY(startApi(m_server, m_documents));
    }

    void init()
    {
        // State is reset before anything is built, so no test sees what the previous one left
        // behind.
        resetState();
        m_opener = std::make_unique<Opener>();
        m_presenter = new UIViewController;
        window()->setRootViewController(m_presenter);
        // The delegate is set before the picker is presented, so a report made at any point after
        // appearing reaches the Opener.
        m_picker = ViewController::countrySelectionViewController();
        m_picker->setCountrySearchDelegate(m_opener.get());
        m_navigation = new AppNavigationController(m_picker);
        m_presenter->present(m_navigation, false);
        // QTRY_COMPARE polls the event loop until the picker reports Appeared, so every test
        // starts with it on screen.
        QTRY_COMPARE(m_picker->appearance(), UIViewController::Appearance::Appeared);
    }

    void cleanup()
    {
        // The window goes first, taking the presented picker with it, and only then is the Opener
        // destroyed.
        dropWindow();
        m_opener.reset();
    }

    void bundledListLoadsInItsOwnOrder()
    {
        // With nothing typed, the filtered list equals the full bundled list, shown as one section
        // with one row per entry.
        const QList<CountryList> &all = m_picker->countryCodeArray();
        QVERIFY(all.size() >= 240);
        QCOMPARE(m_picker->filteredTableData().size(), all.size());
        QCOMPARE(m_picker->tableView()->numberOfSections(), 1);
        QCOMPARE(m_picker->tableView()->numberOfRowsInSection(0), all.size());
        // Codes are gathered in a set; the set being as large as the list proves no two entries
        // share a code.
        QSet<QString> codes;
        for (const CountryList &country : all) {
            QVERIFY(country.name && !country.name->isEmpty());
            QVERIFY(country.dial_code && country.dial_code->startsWith(u'+'));
            QVERIFY(country.code && country.code->size() == 2);
            codes.insert(*country.code);
        }
        QCOMPARE(codes.size(), all.size());
        QVERIFY(codes.contains(QStringLiteral("OM")));

        // Row 0 shows the first entry of the resource with its name and dial code, so the list
        // keeps the resource order unsorted.
        UITableViewCell *first = m_picker->tableView()->cellForRowAt(IndexPath{0, 0});
        QVERIFY(first);
        QCOMPARE(first->textLabel()->text(), *all.first().name);
        QCOMPARE(first->detailTextLabel()->text(), *all.first().dial_code);
    }

    void closeItemIsTheOneShown()
    {
        // The close item is the one left bar button of the picker's own navigation item: a Stop
        // item in Done style with a white tint.
        QCOMPARE(m_navigation->topViewController(), m_picker.data());
        UIBarButtonItem *close = m_picker->navigationItem()->leftBarButtonItem();
        QVERIFY(close);
        QCOMPARE(m_picker->navigationItem()->leftBarButtonItems().size(), 1);
        QCOMPARE(close->systemItem(), UIBarButtonItem::SystemItem::Stop);
        QCOMPARE(close->style(), UIBarButtonItem::Style::Done);
        QCOMPARE(close->tintColor(), QColor(Qt::white));

        // It closes even while a search is going on, and reports nothing.
        QTest::keyClicks(m_picker->searchBar(), QStringLiteral("om"));
        // The close item is triggered while "om" is still typed; nothing stays presented and the
        // Opener receives no report.
        close->trigger();
        QTRY_VERIFY(!m_presenter->presentedViewController());
        QVERIFY(m_opener->chosen.isEmpty());
    }

    // Read from the top: Close, the search field heading the list, the list.
    void tabReachesTheSearchBeforeTheList()
    {
        // Tab and focus only move in an active window, so the test waits for activation first.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QWidget *close = m_navigation->navigationBar()->leftButtons().constFirst();
        close->setFocus(Qt::TabFocusReason);
        QList<QWidget *> stops;
        // Three Tabs from Close visit the search bar, then the table, then Close again, so the
        // cycle has exactly three stops.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(window()->windowHandle(), Qt::Key_Tab);
            stops << QApplication::focusWidget();
        }
        QCOMPARE(stops, (QList<QWidget *>{m_picker->searchBar(), m_picker->tableView(), close}));
    }

    // The search field leads into the countries it found, as a desktop's
    // search box does: Down to the first, Up from it back to the field,
    // Return in the field picks the first.
    void keysLeadFromTheSearchIntoTheCountries_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen"); // empty: none, the picker open
        QTest::newRow("down-and-return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << u"Oman"_s;
        QTest::newRow("down-down-and-space") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Space} << u"Romania"_s;
        QTest::newRow("return-in-the-field") << QList<int>{Qt::Key_Return} << u"Oman"_s;
        QTest::newRow("down-and-up") << QList<int>{Qt::Key_Down, Qt::Key_Up} << QString();
    }
    void keysLeadFromTheSearchIntoTheCountries()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        // With smallList loaded, "om" matches Oman and Romania in any case. Zeta, Alpha, Nodial
        // and the nameless entries do not match.
        loadSmallList();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        m_picker->searchBar()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), m_picker->searchBar());
        for (const char c : QByteArrayLiteral("om"))
            QTest::keyClick(window()->windowHandle(), c);
        QCOMPARE(names(m_picker->filteredTableData()), (QStringList{"Oman", "Romania"}));
        for (int key : std::as_const(keys))
            QTest::keyClick(window()->windowHandle(), Qt::Key(key));
        // With no country expected, Down then Up has brought focus back to the field with its text
        // unchanged, no report made and the picker still open.
        if (chosen.isEmpty()) {
            QCOMPARE(QApplication::focusWidget(), m_picker->searchBar());
            QCOMPARE(m_picker->searchBar()->text(), QStringLiteral("om"));
            QVERIFY(m_opener->chosen.isEmpty());
            QVERIFY(m_presenter->presentedViewController());
            return;
        }
        // Down selects Oman, the first match, and Return picks it. A second Down moves to Romania,
        // and Space picks that instead.
        QCOMPARE(names(m_opener->chosen), QStringList{chosen});
        QTRY_VERIFY(!m_presenter->presentedViewController());
    }

    // A screen reader names the search field by what it asks for, and its
    // clear button by what it does.
    void searchFieldAndItsClearButtonAreNamed()
    {
        QAccessibleInterface *field = QAccessible::queryAccessibleInterface(m_picker->searchBar());
        // The field's accessible name is the localized "Search_for_country" text, with the
        // EditableText role.
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(field->text(QAccessible::Name), StringHelpers::localized(QStringLiteral("Search_for_country")));
        // Typing makes the clear button appear. Only children with the Button role are collected,
        // and exactly one is expected, named "Clear text".
        QTest::keyClicks(m_picker->searchBar(), QStringLiteral("om"));
        QStringList buttons;
        for (int i = 0; i < field->childCount(); ++i) {
            if (field->child(i)->role() == QAccessible::Button)
                buttons << field->child(i)->text(QAccessible::Name);
        }
        QCOMPARE(buttons, QStringList{QStringLiteral("Clear text")});
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // Traced on smallList: "OMAN" is found in Oman and inside Romania. Digits match dial codes
        // only, so "968" gives Zeta and Oman in resource order, "1 684" gives Alpha, and "99"
        // gives the nameless NN. A lone "+" matches nothing. Mixed text such as "40a" is taken as
        // a name, so Romania's +40 is not found.
        QTest::newRow("letters-any-case") << "OMAN" << QStringList{"Oman", "Romania"};
        QTest::newRow("letters-keep-resource-order") << "o" << QStringList{"Oman", "Romania", "Nodial"};
        QTest::newRow("digits-by-dial-code") << "968" << QStringList{"Zeta", "Oman"};
        QTest::newRow("plus-and-digits") << "+968" << QStringList{"Zeta", "Oman"};
        QTest::newRow("digits-with-blank") << "1 684" << QStringList{"Alpha"};
        QTest::newRow("nameless-entry-found-by-code") << "99" << QStringList{"<none>"};
        QTest::newRow("plus-alone-is-not-numeric") << "+" << QStringList{};
        QTest::newRow("letters-and-digits-are-names") << "a1" << QStringList{};
        QTest::newRow("digits-never-match-names") << "40a" << QStringList{};
        QTest::newRow("no-match") << "xyz" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        loadSmallList();
        // Both the filtered data and the table's row count are checked, so the table has to follow
        // the filter.
        QTest::keyClicks(m_picker->searchBar(), text);
        QCOMPARE(names(m_picker->filteredTableData()), expected);
        QCOMPARE(m_picker->tableView()->numberOfRowsInSection(0), expected.size());
    }

    void emptySearchShowsNothing()
    {
        loadSmallList();
        // Before the search is active all seven rows show. Activating the search with empty text
        // shows none, and emptying the text again with Backspace returns to none rather than to
        // the full list.
        QCOMPARE(m_picker->filteredTableData().size(), 7);
        // Activating the search field shows no rows until something is typed.
        m_picker->searchBar()->setFocus();
        QTRY_VERIFY(m_picker->isSearchActive());
        QVERIFY(m_picker->filteredTableData().isEmpty());
        QTest::keyClicks(m_picker->searchBar(), QStringLiteral("z"));
        QCOMPARE(names(m_picker->filteredTableData()), QStringList{"Zeta"});
        QTest::keyClick(m_picker->searchBar(), Qt::Key_Backspace);
        QVERIFY(m_picker->filteredTableData().isEmpty());
    }

    void listWithOtherKindsKeepsAbsentFields()
    {
        loadSmallList();
        // The "extra" and "other" keys are ignored and all seven entries load. Index 4 has no
        // name, index 5 no dial code, and index 6's numeric name is kept as absent.
        const QList<CountryList> &all = m_picker->countryCodeArray();
        QCOMPARE(all.size(), 7);
        QVERIFY(!all.at(4).name.has_value());
        QVERIFY(!all.at(5).dial_code.has_value());
        QVERIFY(!all.at(6).name.has_value()); // a number is no name
        // The nameless row still gets a cell, whose text label is empty.
        UITableViewCell *nameless = m_picker->tableView()->cellForRowAt(IndexPath{0, 4});
        QVERIFY(nameless);
        QCOMPARE(nameless->textLabel()->text(), QString());
    }

    void choosingReportsThenCloses_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::newRow("from-full-list") << false;
        QTest::newRow("while-searching") << true;
    }

    void choosingReportsThenCloses()
    {
        QFETCH(bool, searching);
        loadSmallList();
        // Row 2 of the full list is Oman. "man" matches Oman and Romania, with Oman first, so the
        // same country is row 0 while searching.
        int row = 2;
        if (searching) {
            QTest::keyClicks(m_picker->searchBar(), QStringLiteral("man"));
            QVERIFY(m_picker->isSearchActive());
            row = 0;
        }
        m_picker->tableView()->tapRowAt(IndexPath{0, row});
        // Exactly one report carries all three fields of Oman, and the search has ended by the
        // time the picker closes.
        QCOMPARE(m_opener->chosen.size(), 1);
        QCOMPARE(m_opener->chosen.first().name, std::optional(QStringLiteral("Oman")));
        QCOMPARE(m_opener->chosen.first().dial_code, std::optional(QStringLiteral("+968")));
        QCOMPARE(m_opener->chosen.first().code, std::optional(QStringLiteral("OM")));
        QVERIFY(!m_picker->isSearchActive());
        QTRY_VERIFY(!m_presenter->presentedViewController());
    }

    void choosingWithoutOpenerOnlyCloses()
    {
        // With the Opener destroyed, tapping a row still closes the picker.
        m_opener.reset();
        m_picker->tableView()->tapRowAt(IndexPath{0, 0});
        QTRY_VERIFY(!m_presenter->presentedViewController());
    }

    void unusableResourcesLeaveTheListEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // Each row is a different way a resource can be unusable: a missing file, a list at the
        // root, truncated JSON, no countryList key, or a countryList that is an object.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("root-is-a-list") << QByteArray(R"([{"name": "Oman"}])") << true;
        QTest::newRow("not-json") << QByteArray("{\"countryList\": [") << true;
        QTest::newRow("no-country-list") << QByteArray(R"({"countries": []})") << true;
        QTest::newRow("country-list-not-a-list") << QByteArray(R"({"countryList": {"name": "Oman"}})") << true;
    }

    void unusableResourcesLeaveTheListEmpty()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("CountryCode.json"));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // A picker whose resource is unusable opens with an empty list.
        CountrySelectionViewController fresh;
        // The controller is never presented; readCountryFromFile alone must leave both the full
        // and the filtered lists empty.
        fresh.readCountryFromFile(path);
        QVERIFY(fresh.countryCodeArray().isEmpty());
        QVERIFY(fresh.filteredTableData().isEmpty());
    }

private:
    void loadSmallList()
    {
        // The file is truncated and closed before the picker reads it, so it holds exactly
        // smallList. The check that follows proves the list is shown unfiltered in resource order.
        const QString path = m_documents.filePath(QStringLiteral("small.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(smallList);
        file.close();
        m_picker->readCountryFromFile(path);
        QCOMPARE(names(m_picker->filteredTableData()),
                 (QStringList{"Zeta", "Alpha", "Oman", "Romania", "<none>", "Nodial", "<none>"}));
    }

    LoopbackHttpServer m_server;
    QTemporaryDir m_documents;
    // The unique_ptr owns the Opener. The QPointer members turn null once dropWindow deletes the
    // objects they point to.
    std::unique_ptr<Opener> m_opener;
    QPointer<UIViewController> m_presenter;
    QPointer<CountrySelectionViewController> m_picker;
    QPointer<AppNavigationController> m_navigation;
};

QTEST_MAIN(TestCountrySelection)
#include "tst_CountrySelection.moc"
