#pragma once

#include "core/CountryList.h"
#include "kit/CountrySearchDelegate.h"
#include "kit/WeakOutput.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"
#include "scenes/CountrySelection/CountrySelectionProtocols.h"

#include <QList>
#include <QPointer>

#include <memory>

class CountrySelectionRouter;
class UITableView;

// The country picker: the bundled country list in its own order, narrowed
// by a search field (by dial code when the text is numeric, else by name).
// A chosen row is reported to the opener, then the picker closes itself; the
// close item closes it without a choice. From the keyboard the field leads
// into the list (KeyboardAccess::setSearchResults).
class CountrySelectionViewController : public UIViewController,
                                       public CountrySelectionPresenterOutput,
                                       public UITableViewDataSource,
                                       public UITableViewDelegate
{
    Q_OBJECT
public:
    explicit CountrySelectionViewController(QWidget *parent = nullptr);
    ~CountrySelectionViewController() override;

    [[nodiscard]] std::shared_ptr<CountrySelectionViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<CountrySelectionViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] CountrySelectionRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<CountrySelectionRouter> router);

    // The opener, told of the chosen country. Not owned; forgotten when it
    // is destroyed.
    void setCountrySearchDelegate(CountrySearchDelegate *opener) { m_countrySearchDelegate.reset(opener); }
    [[nodiscard]] CountrySearchDelegate *countrySearchDelegate() const { return m_countrySearchDelegate.get(); }

    [[nodiscard]] const QList<CountryList> &countryCodeArray() const { return m_countryCodeArray; }
    [[nodiscard]] const QList<CountryList> &filteredTableData() const { return m_filteredTableData; }
    [[nodiscard]] UITableView *tableView() const { return m_tableView; }
    [[nodiscard]] UITextField *searchBar() const { return m_searchBar; }
    [[nodiscard]] bool isSearchActive() const { return m_searchActive; }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void customizeNaviagtionBar();
    // Reads the bundled country list into both lists; logs and leaves them
    // empty when the resource is missing or unusable.
    void readCountryFromFile();
    // Reads the list from path (the bundled one is ":/CountryCode.json").
    void readCountryFromFile(const QString &path);
    void close();
    // Recomputes the shown list for the search text.
    void updateSearchResults();

    int numberOfSections(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    void didSelectRowAt(UITableView *tableView, const IndexPath &indexPath) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Q_DISABLE_COPY_MOVE(CountrySelectionViewController)

    void setSearchActive(bool active);
    void dismissSearch();

    std::shared_ptr<CountrySelectionViewControllerOutput> m_output;
    std::unique_ptr<CountrySelectionRouter> m_router;
    WeakOutput<CountrySearchDelegate> m_countrySearchDelegate;
    UITableView *m_tableView = nullptr;
    UITextField *m_searchBar = nullptr;
    bool m_searchActive = false;
    QList<CountryList> m_countryCodeArray;
    QList<CountryList> m_filteredTableData;
};
