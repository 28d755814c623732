#pragma once

// The frames the web engine hands to the items a view's pages are drawn
// in (each a queued call of the item's), and when each item went: whether
// a page went only once the engine had stopped drawing it.

#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QQuickItem>
#include <QQuickWidget>
#include <QWidget>

#include <algorithm>

// The items the pages within holder are drawn in: the engine shows each of
// a page's widgets in items of its own, the one drawn in being handed every
// frame as a queued call.
inline QList<QQuickItem *> pageItems(const QWidget *holder)
{
    QList<QQuickItem *> all;
    for (QQuickWidget *drawn : holder->findChildren<QQuickWidget *>()) {
        QList<QQuickItem *> items;
        if (QQuickItem *root = drawn->rootObject())
            items.append(root);
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            items += item->childItems();
            all.append(item);
        }
    }
    return all;
}

class PageFrames : public QObject
{
public:
    PageFrames() { m_clock.start(); }

    // The items the pages within holder are drawn in, from now on.
    void watch(const QWidget *holder)
    {
        for (QQuickItem *item : pageItems(holder)) {
            if (m_items.contains(item))
                continue;
            m_items.insert(item, Item());
            item->installEventFilter(this);
            connect(item, &QObject::destroyed, this, [this, item] { m_items[item].goneMs = m_clock.elapsed(); });
        }
    }

    [[nodiscard]] int watched() const { return int(m_items.size()); }
    [[nodiscard]] int frames() const { return m_frames; }
    // Every item handed a frame has gone (and there was one).
    [[nodiscard]] bool drawnGone() const
    {
        bool drawn = false;
        for (const Item &item : m_items) {
            if (item.lastFrameMs < 0)
                continue;
            drawn = true;
            if (item.goneMs < 0)
                return false;
        }
        return drawn;
    }
    // Over the items handed a frame that have gone, the shortest time
    // between an item's last frame and its going; -1 while none has gone.
    [[nodiscard]] qint64 shortestQuietBeforeGoing() const
    {
        qint64 shortest = -1;
        for (const Item &item : m_items) {
            if (item.lastFrameMs < 0 || item.goneMs < 0)
                continue;
            const qint64 quiet = item.goneMs - item.lastFrameMs;
            shortest = shortest < 0 ? quiet : std::min(shortest, quiet);
        }
        return shortest;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall) {
            const auto found = m_items.find(watched);
            if (found != m_items.end() && found->goneMs < 0) {
                found->lastFrameMs = m_clock.elapsed();
                ++m_frames;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Item
    {
        qint64 lastFrameMs = -1;
        qint64 goneMs = -1;
    };

    QElapsedTimer m_clock;
    QHash<const QObject *, Item> m_items;
    int m_frames = 0;
};
