/*
 * Keeps texts by key in a hash guarded by one mutex, so any thread may call it; set and remove
 * always report success, and a key never stored reads as no value.
 */
#include "platform/foundation/KeychainBackend.h"

#include <QMutexLocker>

bool InMemoryKeychainBackend::set(const QString &key, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    m_items.insert(key, value);
    return true;
}

std::optional<QString> InMemoryKeychainBackend::get(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

bool InMemoryKeychainBackend::remove(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    m_items.remove(key);
    return true;
}

QString InMemoryKeychainBackend::name() const
{
    return QStringLiteral("memory");
}
