/*
 * Keeps observers in one vector in the order they were added, each holding a guarded pointer to
 * its context, so a destroyed context reads as null. Posting picks matches by name and by an
 * optional posting object, then calls their handlers synchronously in that order. Entries whose
 * context is gone count as absent in queries, and are purged by posts and by removal by context.
 * Ids come from a counter that starts at 1.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // A function-local static: built on the first call and shared by every caller after that.
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, QObject *context,
                                                               Handler handler, const QObject *object)
{
    Q_ASSERT(context);
    const ObserverId id = m_nextId++;
    m_entries.push_back(Entry{id, name, QPointer<QObject>(context), object, std::move(handler)});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
}

void NotificationCenter::removeObserver(const QObject *context)
{
    // Besides the context's own entries, this also drops every entry whose context was already
    // destroyed.
    std::erase_if(m_entries, [context](const Entry &e) { return e.context.isNull() || e.context == context; });
}

void NotificationCenter::removeObserver(const QObject *context, const QString &name)
{
    std::erase_if(m_entries, [&](const Entry &e) { return e.context.isNull() || (e.context == context && e.name == name); });
}

bool NotificationCenter::isRegistered(ObserverId id) const
{
    // A handler counts only while its entry exists and its context is alive, so one removed or
    // destroyed earlier in the same post is skipped.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [id](const Entry &e) { return e.id == id && !e.context.isNull(); });
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    // Take a snapshot so handlers may change the observer list; a handler
    // removed by an earlier one in this same post is skipped.
    std::vector<std::pair<ObserverId, Handler>> targets;
    std::erase_if(m_entries, [](const Entry &e) { return e.context.isNull(); });
    for (const Entry &e : m_entries) {
        // An observer added with a null object gets every post of the name; one added with object
        // A gets posts made with A and none made with null.
        if (e.name == name && (!e.object || e.object == object))
            targets.emplace_back(e.id, e.handler);
    }
    const Notification notification{name, object, userInfo};
    // The handlers are copies, so a handler that removes its own entry does not destroy the
    // function while it runs.
    for (const auto &[id, handler] : targets) {
        if (isRegistered(id))
            handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    // Entries with a destroyed context are not counted, even before a post purges them.
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry &e) { return e.name == name && !e.context.isNull(); }));
}
