#pragma once

#include "platform/table/IndexPath.h"

#include <QList>

class QWidget;
class UITableView;
class UITableViewCell;

// Optional row heights, section header/footer views and selection. Every
// operation has a default; a table holds its delegate weakly, as it does its
// data source.
class UITableViewDelegate
{
public:
    UITableViewDelegate() = default;
    virtual ~UITableViewDelegate();
    Q_DISABLE_COPY_MOVE(UITableViewDelegate)

    // UITableView::automaticDimension: the table's rowHeight() decides
    // (a fixed height, or the cell's own height when that is automatic too).
    virtual qreal heightForRowAt(UITableView *tableView, const IndexPath &indexPath);
    // A new widget each time; the table owns it until the next reload.
    virtual QWidget *viewForHeaderInSection(UITableView *tableView, int section);
    virtual QWidget *viewForFooterInSection(UITableView *tableView, int section);
    // automaticDimension: the view's own height (0 without a view or title).
    virtual qreal heightForHeaderInSection(UITableView *tableView, int section);
    virtual qreal heightForFooterInSection(UITableView *tableView, int section);
    virtual void willDisplayCell(UITableView *tableView, UITableViewCell *cell, const IndexPath &indexPath);
    virtual void didSelectRowAt(UITableView *tableView, const IndexPath &indexPath);
    virtual void didDeselectRowAt(UITableView *tableView, const IndexPath &indexPath);

private:
    friend class UITableView;
    QList<UITableView *> m_tables;
};
