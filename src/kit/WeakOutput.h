#pragma once

#include <QObject>
#include <QPointer>

// A weak reference to an interface whose implementer is a QObject (a screen,
// a delegate): the presenter's reference to its screen in every scene.
// get() gives nullptr once that object is destroyed. An implementer that is
// no QObject is held as a plain pointer; it must outlive this reference.
template<typename Interface>
class WeakOutput
{
public:
    WeakOutput() = default;
    explicit WeakOutput(Interface *target) { reset(target); }

    void reset(Interface *target)
    {
        m_target = target;
        m_guard = dynamic_cast<QObject *>(target);
        m_guarded = !m_guard.isNull();
    }

    [[nodiscard]] Interface *get() const
    {
        if (m_guarded && m_guard.isNull())
            return nullptr;
        return m_target;
    }
    explicit operator bool() const { return get() != nullptr; }
    Interface *operator->() const { return get(); }

private:
    Interface *m_target = nullptr;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};
