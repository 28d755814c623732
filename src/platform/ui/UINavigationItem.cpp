/*
 * Holds what a navigation bar shows for one screen: a title, a title view, left items and one
 * right item. Every setter emits changed(), and adopt() forwards each item's own changed() to it,
 * so a bar only needs to watch this one object. Items are held through QPointer, so a deleted item
 * reads as null and is skipped by the getters.
 */
#include "platform/ui/UINavigationItem.h"

#include "platform/ui/UIBarButtonItem.h"

#include <QWidget>

UINavigationItem::UINavigationItem(QObject *parent)
    : QObject(parent)
{
}

UINavigationItem::~UINavigationItem()
{
    // The title view may live in a bar; it goes with its screen.
    delete m_titleView.data();
}

void UINavigationItem::setTitle(const QString &title)
{
    m_title = title;
    emit changed();
}

void UINavigationItem::setTitleView(QWidget *view)
{
    if (m_titleView == view)
        return;
    if (m_titleView)
        m_titleView->deleteLater();
    m_titleView = view;
    emit changed();
}

UIBarButtonItem *UINavigationItem::leftBarButtonItem() const
{
    // Returns the first left item that still exists, or nullptr when none is set or all have been
    // deleted.
    for (const auto &item : m_leftItems) {
        if (item)
            return item;
    }
    return nullptr;
}

void UINavigationItem::setLeftBarButtonItem(UIBarButtonItem *item)
{
    setLeftBarButtonItems(item ? QList<UIBarButtonItem *>{item} : QList<UIBarButtonItem *>{});
}

QList<UIBarButtonItem *> UINavigationItem::leftBarButtonItems() const
{
    QList<UIBarButtonItem *> items;
    for (const auto &item : m_leftItems) {
        if (item)
            items.append(item);
    }
    return items;
}

void UINavigationItem::setLeftBarButtonItems(const QList<UIBarButtonItem *> &items)
{
    // The old list is kept so items can be released only after the new ones are adopted. An item
    // in both lists is adopted again, which keeps one connection, and is not released.
    const auto old = m_leftItems;
    m_leftItems.clear();
    for (UIBarButtonItem *item : items) {
        adopt(item);
        m_leftItems.append(item);
    }
    for (const auto &item : old) {
        if (item && !items.contains(item.data()))
            release(item);
    }
    emit changed();
}

void UINavigationItem::setRightBarButtonItem(UIBarButtonItem *item)
{
    // Setting the current item again returns early; otherwise release() would delete the item just
    // set.
    if (m_rightItem == item)
        return;
    UIBarButtonItem *old = m_rightItem;
    adopt(item);
    m_rightItem = item;
    if (old)
        release(old);
    emit changed();
}

void UINavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    emit changed();
}

void UINavigationItem::adopt(UIBarButtonItem *item)
{
    if (!item)
        return;
    // An item is owned by the screen it is shown on unless it has an owner.
    if (!item->parent())
        item->setParent(this);
    // UniqueConnection keeps re-adopting an item from doubling its changed() forwarding.
    connect(item, &UIBarButtonItem::changed, this, &UINavigationItem::changed, Qt::UniqueConnection);
}

void UINavigationItem::release(UIBarButtonItem *item)
{
    disconnect(item, nullptr, this, nullptr);
    // Only items this navigation item took ownership of in adopt() are deleted; an item with
    // another owner is just disconnected.
    if (item->parent() == this)
        item->deleteLater();
}
