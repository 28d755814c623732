#pragma once

#include "kit/GooglePlaceSearchDelegate.h"
#include "kit/WeakOutput.h"
#include "platform/geo/PlaceAutocomplete.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/GooglePlaceSearch/SearchResultMarking.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PlaceLookup;
class QLabel;
class UITableView;
class UITextField;

// The modal place search: the receiver types, the places service suggests,
// and a picked suggestion is looked up by its identifier and handed to the
// delegate (the location screen), after which the search closes itself.
//
// Search as you type: every change of the text asks again, at once; the
// question still open for the earlier text is dropped, so the rows always
// answer the text in the field, and emptying the field empties them. The
// question carries at most the first maximumQueryLength UTF-16 units of the
// text, never half a character. In a row the words of the question are
// marked (see SearchResultMarking).
//
// In place of the rows, a search that found nothing says so, and one that
// failed says why in the app's words (ContentMessage: heard as it shows); a
// new list of places is heard as how many were found.
//
// From the keyboard the field leads into the rows (KeyboardAccess::
// setSearchResults): Down to the first place, Up from it back to the field,
// and Return in the field picks the first place; with none to pick, Return
// has the words shown in their place read out again.
class GooglePlaceSearchViewController : public UIViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate
{
    Q_OBJECT
public:
    // What the places service takes at most (the development server's limit).
    static constexpr qsizetype maximumQueryLength = 200;

    explicit GooglePlaceSearchViewController(QWidget *parent = nullptr);
    ~GooglePlaceSearchViewController() override;
    Q_DISABLE_COPY_MOVE(GooglePlaceSearchViewController)

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    [[nodiscard]] GooglePlaceSearchDelegate *placeSearchDelegate() const { return m_placeSearchDelegate.get(); }
    void setPlaceSearchDelegate(GooglePlaceSearchDelegate *delegate) { m_placeSearchDelegate.reset(delegate); }

    [[nodiscard]] QWidget *searchTextFieldView() const { return m_searchTextFieldView; }
    [[nodiscard]] UITextField *searchTextField() const { return m_searchTextField; }
    [[nodiscard]] UITableView *resultTableView() const { return m_resultTableView; }
    [[nodiscard]] QWidget *messageView() const { return m_messageView; }
    [[nodiscard]] QLabel *messageLabel() const { return m_messageLabel; }
    [[nodiscard]] const QList<AutocompletePrediction> &searchResults() const { return m_searchResults; }

    // The text asked about for typed: its longest start of whole characters
    // (grapheme clusters) within maximumQueryLength.
    [[nodiscard]] static QString queryText(const QString &typed);

    void customizeSearchBar();
    void textFieldValueChanged();
    void getPlaceInformation(const QString &placeID);

    // UITableViewDataSource / UITableViewDelegate
    int numberOfSections(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    QWidget *viewForFooterInSection(UITableView *tableView, int section) override;
    qreal heightForFooterInSection(UITableView *tableView, int section) override;
    void didSelectRowAt(UITableView *tableView, const IndexPath &indexPath) override;

private:
    void buildView();
    void setAttributedSearchResult(QLabel *label, const QString &resultString) const;
    void showResults(const QList<AutocompletePrediction> &predictions);
    // The answer to the latest query: its rows, or the message in their place.
    void showAnswer(const QList<AutocompletePrediction> &predictions, const std::optional<PlatformError> &error);
    // Return in the field with no place to pick.
    void sayWhyNothingIsPicked();
    // Closes the search, then tells the delegate (with the search gone, an
    // alert the delegate raises stands over its own screen).
    void closeAndReport(std::function<void(GooglePlaceSearchDelegate *)> report);

    WeakOutput<GooglePlaceSearchDelegate> m_placeSearchDelegate;
    QWidget *m_searchTextFieldView = nullptr;
    UITextField *m_searchTextField = nullptr;
    UITableView *m_resultTableView = nullptr;
    QWidget *m_messageView = nullptr;
    QLabel *m_messageLabel = nullptr;
    QStringList m_heardResults;  // the rows whose number was last read out
    QList<AutocompletePrediction> m_searchResults;
    std::unique_ptr<PlaceAutocomplete> m_autocomplete;
    std::unique_ptr<PlaceLookup> m_lookup;
    quint64 m_query = 0;  // the number of the latest query; other answers are dropped
    SearchResultMarking::TypedWords m_queryWords;  // of the latest query, marked in the rows
};
