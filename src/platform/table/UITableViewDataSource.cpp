/*
 * Supplies the defaults of a table data source: one section and no header or footer titles. On
 * destruction it detaches itself from every table in its list.
 */
#include "platform/table/UITableViewDataSource.h"

#include "platform/table/UITableView.h"

UITableViewDataSource::~UITableViewDataSource()
{
    // Iterating a copy keeps the loop valid if forgetDataSource removes entries from m_tables.
    const QList<UITableView *> tables = m_tables;
    for (UITableView *table : tables)
        table->forgetDataSource(this);
}

int UITableViewDataSource::numberOfSections(UITableView *tableView)
{
    Q_UNUSED(tableView)
    return 1;
}

QString UITableViewDataSource::titleForHeaderInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return {};
}

QString UITableViewDataSource::titleForFooterInSection(UITableView *tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return {};
}
