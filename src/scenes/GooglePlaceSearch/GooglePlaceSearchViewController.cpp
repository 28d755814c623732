/*
 * A place search screen: a field above a table of autocomplete suggestions, with a message view
 * stacked over the table for failures and empty answers. Each edit caps the text's length, counts
 * a new query and cancels the previous request, so only the answer to the latest text reaches the
 * rows. Picking a row looks up the place's details; the screen then dismisses itself, and only
 * after that does it tell the delegate what came of it. Screen-reader users hear the number of
 * places once for each new list and, on Return with nothing to pick, the message again.
 */
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"

#include "core/LogPrinter.h"
#include "kit/AppColors.h"
#include "kit/ContentMessage.h"
#include "kit/StoryboardRegistry.h"
#include "kit/ViewBorders.h"
#include "kit/ViewController.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/GeoServiceError.h"
#include "platform/geo/PlaceLookup.h"
#include "platform/table/UITableView.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchLogging.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchResultCell.h"
#include "scenes/GooglePlaceSearch/SearchResultMarking.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPlaceSearch, "zuvel.scenes.placesearch")

ZUVEL_REGISTER_SCREEN(StoryboardIdentifier::googlePlaceSearch, GooglePlaceSearchViewController)

GooglePlaceSearchViewController *ViewController::googlePlaceSearchViewController()
{
    return initialise<GooglePlaceSearchViewController>(StoryboardIdentifier::googlePlaceSearch);
}

UIViewController *GooglePlaceSearch::newScreen(GooglePlaceSearchDelegate *placeSearchDelegate)
{
    GooglePlaceSearchViewController *screen = ViewController::googlePlaceSearchViewController();
    // Set before the screen is returned, so it is in place before any pick can report.
    screen->setPlaceSearchDelegate(placeSearchDelegate);
    return screen;
}

namespace {

// The field's fixed height; customizeSearchBar halves it, 44 to 22 pixels, for the corner radius,
// so the ends are fully round.
constexpr int kSearchFieldHeight = 44;
constexpr qreal kRowFontSize = 14;

} // namespace

GooglePlaceSearchViewController::GooglePlaceSearchViewController(QWidget *parent)
    : UIViewController(parent)
{
}

GooglePlaceSearchViewController::~GooglePlaceSearchViewController() = default;

void GooglePlaceSearchViewController::buildView()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_searchTextFieldView = new QWidget(this);
    m_searchTextFieldView->setObjectName(QStringLiteral("searchTextFieldView"));
    // Without autoFillBackground the palette's white Window colour would not be painted behind the
    // field.
    m_searchTextFieldView->setAutoFillBackground(true);
    QPalette palette = m_searchTextFieldView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_searchTextFieldView->setPalette(palette);
    auto *searchLayout = new QVBoxLayout(m_searchTextFieldView);
    searchLayout->setContentsMargins(16, 12, 16, 12);
    m_searchTextField = new UITextField(m_searchTextFieldView);
    m_searchTextField->setObjectName(QStringLiteral("searchTextField"));
    m_searchTextField->setFixedHeight(kSearchFieldHeight);
    m_searchTextField->setClearButtonEnabled(true);
    // Each edit starts a new query through textFieldValueChanged.
    connect(m_searchTextField, &UITextField::editingChanged, this,
            &GooglePlaceSearchViewController::textFieldValueChanged);
    searchLayout->addWidget(m_searchTextField);
    layout->addWidget(m_searchTextFieldView);

    // The rows, and the message that stands in their place.
    auto *results = new QWidget(this);
    // Table and message view share the grid's single cell, so the message lies over the rows
    // rather than beside them.
    auto *stack = new QGridLayout(results);
    stack->setContentsMargins(0, 0, 0, 0);
    m_resultTableView = new UITableView(results);
    m_resultTableView->setObjectName(QStringLiteral("resultTableView"));
    m_resultTableView->setAccessibleName(localized(QStringLiteral("Search_Results")));  // the screen has no title
    m_resultTableView->registerClass<GooglePlaceSearchResultCell>(
        QString::fromLatin1(GooglePlaceSearchResultCell::reuseIdentifier));
    m_resultTableView->setBackgroundColor(Qt::white);
    stack->addWidget(m_resultTableView, 0, 0);

    m_messageView = new QWidget(results);
    m_messageView->setObjectName(QStringLiteral("messageView"));
    // Clicks pass through the message to the table beneath.
    m_messageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *messageLayout = new QVBoxLayout(m_messageView);
    messageLayout->setContentsMargins(24, 24, 24, 24);
    m_messageLabel = new QLabel(m_messageView);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_messageLabel->setFont(UIFont::systemFont(kRowFontSize));
    QPalette messagePalette = m_messageLabel->palette();
    messagePalette.setColor(QPalette::WindowText, Qt::darkGray);
    m_messageLabel->setPalette(messagePalette);
    messageLayout->addWidget(m_messageLabel);
    messageLayout->addStretch(1);
    stack->addWidget(m_messageView, 0, 0);
    // Hidden until showAnswer has a failure or an empty answer to report.
    m_messageView->hide();
    layout->addWidget(results, 1);
    m_searchTextFieldView->raise();

    // The field leads into the places found, as a desktop's search box
    // does: Down to the first, Up from it back, Return picks the first.
    KeyboardAccess::setSearchResults(m_searchTextField, m_resultTableView);
    connect(m_searchTextField, &QLineEdit::returnPressed, this,
            &GooglePlaceSearchViewController::sayWhyNothingIsPicked);
}

void GooglePlaceSearchViewController::sayWhyNothingIsPicked()
{
    // Return reaches the field only when there was no place to pick: the
    // words shown in place of the rows say why, once more.
    if (m_messageView->isVisible() && !m_messageLabel->text().isEmpty())
        Accessibility::announce(m_searchTextField, m_messageLabel->text());
}

void GooglePlaceSearchViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    buildView();
    customizeSearchBar();
    // Rows size to their wrapped text, which setNumberOfLines caps at two lines.
    m_resultTableView->setEstimatedRowHeight(UITableView::automaticDimension);
    m_resultTableView->setRowHeight(UITableView::automaticDimension);
    m_resultTableView->setDataSource(this);
    m_resultTableView->setDelegate(this);
}

void GooglePlaceSearchViewController::customizeSearchBar()
{
    ViewBorders::setCustomShadow(m_searchTextFieldView);
    m_searchTextField->setPlaceholder(localized(QStringLiteral("Search_for_location")),
                                      AppColors::appPlaceHolderColor());
    m_searchTextField->setTextColor(Qt::black);
    // Round ends, the theme's colour as the border.
    m_searchTextField->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid %1; border-radius: %2px; padding: 0 14px; }")
            .arg(AppColors::appThemeColor().name())
            .arg(kSearchFieldHeight / 2));
    // The field takes focus as the view loads, so typing can start at once.
    m_searchTextField->becomeFirstResponder();
}

void GooglePlaceSearchViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    m_searchTextField->resignFirstResponder();
}

QString GooglePlaceSearchViewController::queryText(const QString &typed)
{
    // Text of at most maximumQueryLength units passes whole. Longer text keeps two units more, so
    // the finder can tell whether unit maximumQueryLength starts a character. It is then cut at
    // the last grapheme boundary at or before that unit: if the units just before and at the limit
    // form one surrogate pair, the cut moves back one and drops that character whole.
    if (typed.size() <= maximumQueryLength)
        return typed;
    // Whether the cut falls between two characters depends on the unit
    // after it, which may be the second half of a surrogate pair.
    const QString head = typed.left(maximumQueryLength + 2);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    characters.setPosition(maximumQueryLength);
    if (!characters.isAtBoundary())
        characters.toPreviousBoundary();
    // std::max keeps the length from going negative if the finder reports no position.
    return head.left(std::max<qsizetype>(characters.position(), 0));
}

void GooglePlaceSearchViewController::textFieldValueChanged()
{
    const QString text = queryText(m_searchTextField->text());
    // Kept for setAttributedSearchResult, which marks these words in every row drawn from now on.
    m_queryWords = SearchResultMarking::TypedWords(text);
    // Whatever is still on its way answers text that is no longer there.
    ++m_query;
    if (m_autocomplete)
        m_autocomplete->cancel();
    // Empty text clears rows and message and forgets what was last announced, so the next list is
    // announced even if it repeats the last one.
    if (text.isEmpty()) {
        showResults({});
        m_messageView->hide();
        m_heardResults.clear();
        return;
    }
    // Made on the first non-empty text and reused afterwards; any request in flight was cancelled
    // above.
    if (!m_autocomplete)
        m_autocomplete = PlaceAutocomplete::make();
    // The callback drops any answer whose captured number is no longer m_query, or that arrives
    // after the screen is gone: typing "pa" then "par" gives queries n and n+1 here, and a late
    // answer for n is ignored.
    const quint64 query = m_query;
    QPointer<GooglePlaceSearchViewController> self(this);
    m_autocomplete->findAutocompletePredictions(
        text, [self, query](const QList<AutocompletePrediction> &predictions, const std::optional<PlatformError> &error) {
            if (!self || query != self->m_query)
                return;
            // Only the error's domain and code reach this category, never the typed text.
            if (error)
                qCDebug(lcPlaceSearch) << "suggestions failed:" << error->domain << error->code;
            self->showAnswer(predictions, error);
        });
}

void GooglePlaceSearchViewController::showResults(const QList<AutocompletePrediction> &predictions)
{
    m_searchResults = predictions;
    m_resultTableView->reloadData();
}

void GooglePlaceSearchViewController::showAnswer(const QList<AutocompletePrediction> &predictions,
                                                 const std::optional<PlatformError> &error)
{
    // On error any predictions that came with it are discarded and the table emptied.
    showResults(error ? QList<AutocompletePrediction>() : predictions);
    // A search that failed is told apart from one that found nothing, in
    // place of the rows.
    if (error || predictions.isEmpty()) {
        // Forgotten, so the first list after a failure or an empty answer is always announced.
        m_heardResults.clear();
        const QString message = error ? NetworkRequestConstants().FailureMSG(GeoServiceError::fault(*error))
                                      : localized(QStringLiteral("No_Places_Found"));
        ContentMessage::show(m_messageView, m_messageLabel, message, m_resultTableView);
        return;
    }
    m_messageView->hide();
    // How many were found is heard once for each new list, as the rows come.
    QStringList shown;
    for (const AutocompletePrediction &prediction : predictions)
        shown << prediction.fullText;
    // The same full texts in the same order were already announced: if typing "par" then "pari"
    // brings back the same places, nothing is heard the second time.
    if (shown == m_heardResults)
        return;
    m_heardResults = shown;
    const qsizetype count = predictions.size();
    // A single place gets its own text; otherwise count fills the lowest-numbered placeholder of
    // the localized string.
    Accessibility::announce(m_resultTableView, count == 1 ? localized(QStringLiteral("One_Place_Found"))
                                                          : localized(QStringLiteral("Places_Found_Count")).arg(count));
}

int GooglePlaceSearchViewController::numberOfSections(UITableView *tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

int GooglePlaceSearchViewController::numberOfRowsInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return static_cast<int>(m_searchResults.size());
}

UITableViewCell *GooglePlaceSearchViewController::cellForRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    // The cast holds because buildView registered only this cell class under this identifier.
    auto *cell = static_cast<GooglePlaceSearchResultCell *>(
        tableView->dequeueReusableCell(QString::fromLatin1(GooglePlaceSearchResultCell::reuseIdentifier), indexPath));
    // Pin, colour, font, text and line limit are set on each dequeue, so a reused cell never keeps
    // another row's look.
    cell->imageView()->setPixmap(UIImage::named(QStringLiteral("ic_map_pin.png")));
    QLabel *label = cell->textLabel();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(palette);
    label->setFont(UIFont::systemFont(kRowFontSize));
    setAttributedSearchResult(label, m_searchResults.at(indexPath.row).fullText);
    cell->setNumberOfLines(2);
    return cell;
}

void GooglePlaceSearchViewController::setAttributedSearchResult(QLabel *label, const QString &resultString) const
{
    if (!label)
        return;
    // With no typed words the text is shown as plain text, so characters such as < in a place name
    // are not read as markup.
    if (m_queryWords.isEmpty()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(resultString);
        return;
    }
    label->setTextFormat(Qt::RichText);
    label->setText(SearchResultMarking::markedText(resultString, m_queryWords.markedRanges(resultString)));
}

QWidget *GooglePlaceSearchViewController::viewForFooterInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    // No empty separator lines below the last row.
    return new QWidget;
}

// Near zero, so the empty footer takes no visible room.
qreal GooglePlaceSearchViewController::heightForFooterInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return 0.01;
}

void GooglePlaceSearchViewController::didSelectRowAt(UITableView *tableView, const IndexPath &indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.row < 0 || indexPath.row >= m_searchResults.size())
        return;
    // A suggestion with a place ID starts a lookup, and the screen stays up until it answers; one
    // without a place ID tells the delegate of an error at once, and nothing is dismissed.
    const AutocompletePrediction &prediction = m_searchResults.at(indexPath.row);
    if (prediction.placeID) {
        getPlaceInformation(*prediction.placeID);
        return;
    }
    // Nothing to look up; the search stays open for another pick.
    if (GooglePlaceSearchDelegate *delegate = m_placeSearchDelegate.get())
        delegate->didErrorInPlaceSearch();
}

void GooglePlaceSearchViewController::getPlaceInformation(const QString &placeID)
{
    // A later pick replaces an earlier one still being looked up.
    m_lookup = PlaceLookup::make();
    QPointer<GooglePlaceSearchViewController> self(this);
    // placeID is captured for the log line when no place comes back; self drops the answer if the
    // screen was destroyed meanwhile.
    m_lookup->lookUpPlaceID(placeID, [self, placeID](const std::optional<Place> &place,
                                                     const std::optional<PlatformError> &error) {
        if (!self)
            return;
        // Each of the three outcomes closes the screen first: an error reports
        // didErrorInPlaceSearch, a place reports didSelectPlace, and neither reports
        // didFailToFetchPlace.
        if (error) {
            // The description may carry the lookup's address, and with it the place.
            LogPrinter::printLog(QStringLiteral("lookup place id query error: %1 %2").arg(error->domain).arg(error->code),
                                 LogType::All);
            qCDebug(lcPersonalData).noquote() << "lookup place id query error: " + error->message;
            self->closeAndReport([](GooglePlaceSearchDelegate *delegate) { delegate->didErrorInPlaceSearch(); });
        } else if (place) {
            self->closeAndReport([found = *place](GooglePlaceSearchDelegate *delegate) { delegate->didSelectPlace(found); });
        } else {
            qCDebug(lcPersonalData).noquote() << "No place details for " + placeID;
            self->closeAndReport([](GooglePlaceSearchDelegate *delegate) { delegate->didFailToFetchPlace(); });
        }
    });
}

void GooglePlaceSearchViewController::closeAndReport(std::function<void(GooglePlaceSearchDelegate *)> report)
{
    // Copied before dismissing, because the report runs in the dismissal's completion; if
    // WeakOutput no longer holds the delegate by then, nothing is reported.
    const WeakOutput<GooglePlaceSearchDelegate> delegate = m_placeSearchDelegate;
    dismiss(true, [delegate, report = std::move(report)] {
        if (GooglePlaceSearchDelegate *told = delegate.get())
            report(told);
    });
}
