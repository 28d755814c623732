/*
 * Gives the default delegate answers: automatic heights, no header or footer views, and display
 * and selection callbacks that do nothing. On destruction it detaches itself from every table in
 * its list.
 */
#include "platform/table/UITableViewDelegate.h"

#include "platform/table/UITableView.h"

UITableViewDelegate::~UITableViewDelegate()
{
    // Iterating a copy keeps the loop valid if forgetDelegate removes entries from m_tables.
    const QList<UITableView *> tables = m_tables;
    for (UITableView *table : tables)
        table->forgetDelegate(this);
}

qreal UITableViewDelegate::heightForRowAt(UITableView *, const IndexPath &)
{
    return UITableView::automaticDimension;
}

QWidget *UITableViewDelegate::viewForHeaderInSection(UITableView *, int)
{
    return nullptr;
}

QWidget *UITableViewDelegate::viewForFooterInSection(UITableView *, int)
{
    return nullptr;
}

qreal UITableViewDelegate::heightForHeaderInSection(UITableView *, int)
{
    return UITableView::automaticDimension;
}

qreal UITableViewDelegate::heightForFooterInSection(UITableView *, int)
{
    return UITableView::automaticDimension;
}

void UITableViewDelegate::willDisplayCell(UITableView *, UITableViewCell *, const IndexPath &) {}

void UITableViewDelegate::didSelectRowAt(UITableView *, const IndexPath &) {}

void UITableViewDelegate::didDeselectRowAt(UITableView *, const IndexPath &) {}
