#pragma once

// What a screen reader is told while one of these lives: every update the
// platform passes on to Qt's bridge (Accessibility::setListener), with the
// name, role and state of what it is about at that moment (what gained the
// focus or the selection, what came into view or went, what was renamed).
// Qt passes updates on only while its bridge is up: use it in tests run
// through tests/support/with-screen-reader-session. One at a time; the
// updates it takes do not reach the bridge.

#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>

class HeardEvents
{
public:
    struct Event
    {
        QAccessible::Event type;
        QPointer<QObject> object;
        QString name;
        QAccessible::Role role = QAccessible::NoRole;
        QAccessible::State state;
        // Where the object was, to know its updates once it has gone.
        const QObject *address = nullptr;
    };

    HeardEvents()
    {
        s_current = this;
        m_previous = Accessibility::setListener(&HeardEvents::hear);
    }
    ~HeardEvents()
    {
        Accessibility::setListener(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(HeardEvents)

    // Whether Qt's bridge is up: in a screen-reader session, asking makes
    // it, and it is up once it has joined the accessibility bus.
    [[nodiscard]] static bool bridgeUp()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return false;
        (void)QAccessible::isActive();
        return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
    }

    // Every update about object, in order; also once it has gone.
    [[nodiscard]] QList<Event> about(const QObject *object) const
    {
        QList<Event> found;
        for (const Event &event : m_events) {
            if (event.address == object)
                found.append(event);
        }
        return found;
    }
    // Every update, in order.
    [[nodiscard]] const QList<Event> &all() const { return m_events; }
    [[nodiscard]] QList<Event> of(QAccessible::Event type) const
    {
        QList<Event> found;
        for (const Event &event : m_events) {
            if (event.type == type)
                found.append(event);
        }
        return found;
    }
    // The names of what updates of type were about, in order.
    [[nodiscard]] QStringList namesOf(QAccessible::Event type) const
    {
        QStringList names;
        for (const Event &event : of(type))
            names.append(event.name);
        return names;
    }
    [[nodiscard]] QObject *lastAbout(QAccessible::Event type) const
    {
        const QList<Event> found = of(type);
        return found.isEmpty() ? nullptr : found.constLast().object.data();
    }
    [[nodiscard]] QString lastName(QAccessible::Event type) const
    {
        const QList<Event> found = of(type);
        return found.isEmpty() ? QString() : found.constLast().name;
    }
    // What was read out as notifications (Accessibility::announce), in order.
    [[nodiscard]] QStringList announcements() const
    {
        QStringList said;
        for (const Event &event : of(QAccessible::ObjectShow)) {
            if (event.role == QAccessible::Notification)
                said.append(event.name);
        }
        return said;
    }
    void clear() { m_events.clear(); }

private:
    static void hear(QAccessibleEvent *event)
    {
        if (!s_current)
            return;
        QString name;
        QAccessible::Role role = QAccessible::NoRole;
        QAccessible::State state;
        switch (event->type()) {
        case QAccessible::Focus:
        case QAccessible::SelectionAdd:
        case QAccessible::SelectionRemove:
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
        case QAccessible::NameChanged:
            if (QAccessibleInterface *accessible = event->accessibleInterface()) {
                name = accessible->text(QAccessible::Name);
                role = accessible->role();
                state = accessible->state();
            }
            break;
        default:
            break;
        }
        s_current->m_events.append({event->type(), event->object(), name, role, state, event->object()});
    }

    static inline HeardEvents *s_current = nullptr;
    Accessibility::Listener m_previous = nullptr;
    QList<Event> m_events;
};

// What a screen reader says the control with the keyboard is.
inline QString focusedName()
{
    QWidget *focused = QApplication::focusWidget();
    QAccessibleInterface *accessible = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}
