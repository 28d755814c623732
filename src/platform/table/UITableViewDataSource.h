#pragma once

#include "platform/table/IndexPath.h"

#include <QList>
#include <QString>

class UITableView;
class UITableViewCell;

// What a table asks of its rows. A table holds its data source weakly: when
// the data source is destroyed, every table using it forgets it.
class UITableViewDataSource
{
public:
    UITableViewDataSource() = default;
    virtual ~UITableViewDataSource();
    Q_DISABLE_COPY_MOVE(UITableViewDataSource)

    virtual int numberOfSections(UITableView *tableView);
    virtual int numberOfRowsInSection(UITableView *tableView, int section) = 0;
    // Usually `tableView->dequeueReusableCell(identifier)`, then set up.
    virtual UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) = 0;
    // Plain section titles, used when the delegate gives no header/footer view.
    virtual QString titleForHeaderInSection(UITableView *tableView, int section);
    virtual QString titleForFooterInSection(UITableView *tableView, int section);

private:
    friend class UITableView;
    QList<UITableView *> m_tables;
};
