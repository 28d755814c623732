// Times the place search's rows for a paste of 4,000 words: marking eight
// suggestions with every pasted word (as the rows were marked before the
// question was cut) and with the words of the question sent, then a
// redraw of the screen's rows (reload, layout, paint), 375 wide, offscreen.
#include "kit/AppNavigationController.h"
#include "kit/GooglePlaceSearchDelegate.h"
#include "platform/geo/PlaceAutocomplete.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UITextField.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchHandOver.h"
#include "scenes/GooglePlaceSearch/GooglePlaceSearchViewController.h"
#include "scenes/GooglePlaceSearch/SearchResultMarking.h"
#include "support/Statistics.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

#include <cstdio>

namespace {

// Number of suggestions the fake search returns; main also waits until the screen holds exactly
// this many results, so a different count would leave that wait looping.
constexpr int kRows = 8;

// Builds kRows suggestions that differ only in their number: for i = 0 the place ID is "N100" and
// the primary text is "Royal Opera House 0". fullText joins both texts with ", ", and it is the
// string each row is marked in.
QList<AutocompletePrediction> predictions()
{
    QList<AutocompletePrediction> found;
    for (int i = 0; i < kRows; ++i) {
        AutocompletePrediction prediction;
        prediction.placeID = QStringLiteral("N%1").arg(100 + i);
        prediction.primaryText = QStringLiteral("Royal Opera House %1").arg(i);
        prediction.secondaryText = QStringLiteral("Al Kharjiyah Street, Shati Al Qurum, Muscat, Oman");
        prediction.fullText = prediction.primaryText + QStringLiteral(", ") + prediction.secondaryText;
        found.append(prediction);
    }
    return found;
}

// Answers every question at once with the same eight suggestions.
class FixedSuggestions final : public PlaceAutocomplete
{
public:
    void findAutocompletePredictions(const QString &, Completion completion) override
    {
        // The answer is queued on a zero-delay timer, so it arrives on a later turn of the event
        // loop rather than inside the call; main has to pump events to receive it.
        QTimer::singleShot(0, [completion] { completion(predictions(), std::nullopt); });
    }
    void cancel() override {}
};

// Ignores every callback, since the benchmark never selects a place.
class NoDelegate final : public GooglePlaceSearchDelegate
{
public:
    void didSelectPlace(const Place &) override {}
    void didFailToFetchPlace() override {}
    void didErrorInPlaceSearch() override {}
};

// Cycles the eight stems and suffixes each with i / 8, so word 9 is "qurum1". Every word is
// followed by a space, the last one included.
QString pastedWords()
{
    static const char *const words[] = {"muscat", "qurum", "opera", "house", "street", "souq", "al", "road"};
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QLatin1String(words[i % 8]) + QString::number(i / 8) + u' ';
    return text;
}

// Keeps the marks from being optimised away.
qsizetype g_marks = 0;

// Marks each suggestion's full text once with the given marker and returns the whole pass in
// milliseconds. The range counts go into g_marks so the results are used.
double markAllRows(const std::function<QList<SearchResultMarking::Range>(const QString &)> &mark)
{
    const QList<AutocompletePrediction> rows = predictions();
    QElapsedTimer timer;
    timer.start();
    for (const AutocompletePrediction &row : rows)
        g_marks += mark(row.fullText).size();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString pasted = pastedWords();
    // The question the screen would send for this paste; its length is printed as the units asked
    // about.
    const QString asked = GooglePlaceSearchViewController::queryText(pasted);

    QList<double> everyWord;
    QList<double> askedWords;
    for (int i = 0; i < 5; ++i)
        everyWord << markAllRows([&](const QString &row) { return SearchResultMarking::markedRanges(row, pasted); });
    for (int i = 0; i < 50; ++i) {
        askedWords << markAllRows([&](const QString &row) {
            // Static, so the typed words are built once, on the first call, and that cost falls
            // only in the first of the 50 timed passes; the median mostly leaves it out.
            static const SearchResultMarking::TypedWords words(asked);
            return words.markedRanges(row);
        });
    }
    std::printf("marking %d rows for a paste of 4,000 words (%lld units): every pasted word %.1f ms, "
                "the %lld units asked about %.3f ms (medians)\n",
                kRows, qlonglong(pasted.size()), Statistics::median(everyWord), qlonglong(asked.size()),
                Statistics::median(askedWords));

    // Installed before the screen is made, so any autocomplete it takes from the factory answers
    // with the fixed eight.
    PlaceAutocomplete::setFactory([] { return std::make_unique<FixedSuggestions>(); });
    NoDelegate delegate;
    auto *search = static_cast<GooglePlaceSearchViewController *>(GooglePlaceSearch::newScreen(&delegate));
    AppNavigationController navigation(search);
    navigation.resize(375, 667);
    navigation.show();
    QCoreApplication::processEvents();
    search->searchTextField()->setText(pasted);
    // After the text is set, the change handler is called directly. The loop then waits until all
    // kRows suggestions have reached the screen.
    search->textFieldValueChanged();
    while (search->searchResults().size() != kRows)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    UITableView *table = search->resultTableView();
    QList<double> redraws;
    // Each pass reloads, lays out and repaints synchronously, so the timer covers the whole
    // redraw.
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        table->reloadData();
        table->layoutIfNeeded();
        table->repaint();
        redraws << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("one redraw of the %d rows after that paste: median %.2f ms, p90 %.2f ms\n", kRows,
                Statistics::median(redraws), Statistics::percentile(redraws, 0.9));
    return 0;
}
