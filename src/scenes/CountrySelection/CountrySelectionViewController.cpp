/*
 * Implements the country picker: it builds a table headed by a search field, loads the bundled
 * country list from JSON and filters it as the user types. Two lists are kept: the full one in
 * file order, and the filtered one that every table callback counts and indexes. Choosing a row
 * tells the delegate, leaves search mode and dismisses the screen; the close item dismisses
 * without telling anyone.
 */
#include "scenes/CountrySelection/CountrySelectionViewController.h"

#include "core/LogPrinter.h"
#include "kit/AppColors.h"
#include "kit/AppNavigationController.h"
#include "kit/StringHelpers.h"
#include "kit/ViewController.h"
#include "kit/StoryboardRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "platform/table/UITableViewCell.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UINavigationBar.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "scenes/CountrySelection/CountrySelectionConfigurator.h"
#include "scenes/CountrySelection/CountrySelectionRouter.h"

#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::countrySelection, CountrySelectionViewController)

CountrySelectionViewController *ViewController::countrySelectionViewController()
{
    return initialise<CountrySelectionViewController>(StoryboardIdentifier::countrySelection);
}

NewScreen<CountrySelectionRouterDataDestination> CountrySelection::newScreen(CountrySearchDelegate *delegate)
{
    CountrySelectionViewController *screen = ViewController::countrySelectionViewController();
    screen->setCountrySearchDelegate(delegate);
    // The destination is the interactor the screen holds, so this raw pointer is good only while
    // the screen lives; router() must already be set when the factory returns, or this
    // dereferences null.
    return {screen, screen->router()->dataDestination().get()};
}

namespace {

// The cell factory and cellForRowAt's dequeue both use it, so the two always name the same kind of
// cell.
const QString cellIdentifier = QStringLiteral("CountryCellIdentifier");

} // namespace

CountrySelectionViewController::CountrySelectionViewController(QWidget *parent)
    : UIViewController(parent)
{
    setObjectName(QStringLiteral("CountrySelectionViewController"));
}

CountrySelectionViewController::~CountrySelectionViewController() = default;

void CountrySelectionViewController::setRouter(std::unique_ptr<CountrySelectionRouter> router)
{
    m_router = std::move(router);
}

void CountrySelectionViewController::awakeFromNib()
{
    UIViewController::awakeFromNib();
    CountrySelectionConfigurator::sharedInstance().configure(this);
}

void CountrySelectionViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tableView = new UITableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    // New cells come in subtitle style: cellForRowAt puts the name in the title and the dial code
    // in the detail.
    m_tableView->registerCellFactory(cellIdentifier, [] {
        return new UITableViewCell(UITableViewCell::Style::Subtitle, cellIdentifier);
    });
    layout->addWidget(m_tableView);

    customizeNaviagtionBar();
    // The table already exists, so a successful read reloads it; on any failure the lists keep
    // what they held, which is nothing on first load, and the table shows no rows.
    readCountryFromFile();
    m_filteredTableData = m_countryCodeArray;

    // The search bar heads the table and scrolls with it.
    // The platform's field: a screen reader names it by its placeholder.
    m_searchBar = new UITextField;
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    m_searchBar->setPlaceholder(StringHelpers::localized(QStringLiteral("Search_for_country")));
    m_searchBar->setClearButtonEnabled(true);
    m_searchBar->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 6px solid %1; padding: 4px; }")
                                   .arg(AppColors::appThemeColor().name()));
    // Lets eventFilter see the field gain focus, which turns search mode on and refilters.
    m_searchBar->installEventFilter(this);
    // Every change, clearing included, turns search mode on and refilters; since empty text
    // matches nothing, clearing the field leaves the table empty rather than showing all
    // countries.
    connect(m_searchBar, &QLineEdit::textChanged, this, [this] {
        setSearchActive(true);
        updateSearchResults();
    });
    m_tableView->setTableHeaderView(m_searchBar);
    // Down leads from the field into the countries, Return picks the first.
    KeyboardAccess::setSearchResults(m_searchBar, m_tableView);

    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->reloadData();
}

void CountrySelectionViewController::customizeNaviagtionBar()
{
    // Outside a navigation controller only the bar's translucency is skipped; the item settings
    // below still apply.
    if (UINavigationController *navigation = navigationController())
        navigation->navigationBar()->setTranslucent(true);
    navigationItem()->setHidesBackButton(true);
    setNavigationTitle(this, StringHelpers::localized(QStringLiteral("Search_country_title")));

    // The button's action may run after the screen is gone; the guarded pointer turns such a press
    // into nothing.
    QPointer<CountrySelectionViewController> self(this);
    auto *closeItem = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Stop, [self] {
        if (self)
            self->close();
    });
    closeItem->setStyle(UIBarButtonItem::Style::Done);
    closeItem->setTintColor(Qt::white);
    closeItem->setObjectName(QStringLiteral("closeBarButtonItem"));
    // The navigation controller keeps a close item of its own kind in place
    // of the root's menu button, so the picker can always be closed.
    AppNavigationController::keepAsCloseItem(closeItem);
    navigationItem()->setLeftBarButtonItems({closeItem});
}

void CountrySelectionViewController::readCountryFromFile()
{
    const QString path = Bundle::main().pathForResource(QStringLiteral("CountryCode"), QStringLiteral("json"));
    if (path.isEmpty()) {
        LogPrinter::printLog(QStringLiteral("no file"), LogType::All);
        return;
    }
    readCountryFromFile(path);
}

void CountrySelectionViewController::readCountryFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogPrinter::printLog(file.errorString(), LogType::All);
        return;
    }
    // A parse error, a top level that is not an object, or an object without a countryList each
    // only logs and leaves both lists untouched.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        LogPrinter::printLog(error.errorString(), LogType::All);
        return;
    }
    if (!document.isObject()) {
        LogPrinter::printLog(QStringLiteral("JSON is invalid"), LogType::All);
        return;
    }
    const auto country = JsonMapper::fromJsonObject<Country>(document.object());
    if (!country.countryList) {
        LogPrinter::printLog(QStringLiteral("JSON is invalid"), LogType::All);
        return;
    }
    m_countryCodeArray = *country.countryList;
    // A successful read resets any filter: the whole list is shown even if the field holds search
    // text.
    m_filteredTableData = m_countryCodeArray;
    if (m_tableView)
        m_tableView->reloadData();
}

void CountrySelectionViewController::close()
{
    dismiss(true);
}

void CountrySelectionViewController::updateSearchResults()
{
    m_filteredTableData.clear();
    const QString text = m_searchBar ? m_searchBar->text() : QString();
    // Locale-independent lower-casing; an empty text matches nothing.
    const QString needle = text.toLower();
    if (!needle.isEmpty()) {
        // Text that isNumeric accepts searches dial codes and other text searches names, both
        // sides lower-cased: "ger" keeps a country named "Germany". A country lacking the chosen
        // field never matches.
        const bool numeric = StringHelpers::isNumeric(text);
        for (const CountryList &country : std::as_const(m_countryCodeArray)) {
            const std::optional<QString> &target = numeric ? country.dial_code : country.name;
            if (target && target->toLower().contains(needle))
                m_filteredTableData.append(country);
        }
    }
    if (m_tableView)
        m_tableView->reloadData();
}

int CountrySelectionViewController::numberOfSections(UITableView *tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

int CountrySelectionViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return static_cast<int>(m_filteredTableData.size());
}

UITableViewCell *CountrySelectionViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    UITableViewCell *cell = tableView->dequeueReusableCell(cellIdentifier, indexPath);
    // Indexes the filtered list that numberOfRowsInSection counts; a missing name or dial code
    // shows as an empty label.
    const CountryList &country = m_filteredTableData.at(indexPath.row);
    cell->textLabel()->setText(country.name.value_or(QString()));
    cell->detailTextLabel()->setText(country.dial_code.value_or(QString()));
    return cell;
}

void CountrySelectionViewController::didSelectRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.row < 0 || indexPath.row >= m_filteredTableData.size())
        return;
    // Out-of-range rows were dropped above; the country is copied before the delegate hears of it.
    const CountryList country = m_filteredTableData.at(indexPath.row);
    if (CountrySearchDelegate *opener = countrySearchDelegate())
        opener->didSelectCountry(country);
    // Search mode is left and the field's focus cleared before the screen goes.
    if (m_searchActive)
        dismissSearch();
    dismiss(true);
}

bool CountrySelectionViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only a focus-in while search is off refilters, so focusing the field before typing empties
    // the table; the event always goes on to the base filter.
    if (watched == m_searchBar && event->type() == QEvent::FocusIn && !m_searchActive) {
        setSearchActive(true);
        updateSearchResults();
    }
    return UIViewController::eventFilter(watched, event);
}

void CountrySelectionViewController::setSearchActive(bool active)
{
    m_searchActive = active;
}

void CountrySelectionViewController::dismissSearch()
{
    setSearchActive(false);
    if (m_searchBar) {
        // Holds back the field's own signals, such as editingFinished, while its focus is cleared.
        const QSignalBlocker blocker(m_searchBar);
        m_searchBar->clearFocus();
    }
}
