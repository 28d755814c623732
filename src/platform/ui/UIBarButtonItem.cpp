/*
 * Makes navigation bar items through three factories, each of which fills in only its own kind (an
 * image, a title or a system item) and leaves the others empty. trigger() emits triggered before
 * it calls the action.
 */
#include "platform/ui/UIBarButtonItem.h"

UIBarButtonItem::UIBarButtonItem(QObject *parent)
    : QObject(parent)
{
}

UIBarButtonItem *UIBarButtonItem::withImage(const QString &imageName, Style style,
                                            std::function<void()> action, QObject *parent)
{
    auto *item = new UIBarButtonItem(parent);
    item->m_imageName = imageName;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

UIBarButtonItem *UIBarButtonItem::withTitle(const QString &title, Style style,
                                            std::function<void()> action, QObject *parent)
{
    auto *item = new UIBarButtonItem(parent);
    item->m_title = title;
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

UIBarButtonItem *UIBarButtonItem::withSystemItem(SystemItem systemItem, std::function<void()> action,
                                                 QObject *parent)
{
    auto *item = new UIBarButtonItem(parent);
    item->m_systemItem = systemItem;
    // A Done system item gets the Done style and a Stop item gets Plain. Any system item other
    // than None backs out, so Escape presses it.
    item->m_style = systemItem == SystemItem::Done ? Style::Done : Style::Plain;
    item->m_backsOut = systemItem != SystemItem::None;
    item->m_action = std::move(action);
    return item;
}

void UIBarButtonItem::trigger()
{
    // The signal goes out first, while the item is still whole, before an action that may replace
    // or delete it.
    emit triggered();
    if (m_action) {
        // The action may replace or delete this item; keep a copy.
        const auto action = m_action;
        action();
    }
}
