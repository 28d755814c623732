/*
 * Maps each key case to its stored text by indexing a table in enum order, and hands out one user
 * store and one device store, each built on first call over its own DocumentDirectoryManager.
 */
#include "core/Repository.h"

#include "core/DocumentDirectoryManager.h"

#include <array>

QString Repository::UserSpecific::rawValue() const
{
    static const std::array<QString, 6> names = {
        QStringLiteral("email"),           QStringLiteral("isVarified"), QStringLiteral("completedOrders"),
        QStringLiteral("inProgressOrders"), QStringLiteral("profile"),   QStringLiteral("refreshInprogressOrder"),
    };
    // The lookup depends on the table following the enum's order; for example, profile (4) gives
    // "profile".
    return names[size_t(m_value)];
}

QString Repository::DeviceSpecific::rawValue() const
{
    static const std::array<QString, 7> names = {
        QStringLiteral("deviceToken"),
        QStringLiteral("deviceId"),
        QStringLiteral("email"),
        QStringLiteral("rememberedPassword"),
        QStringLiteral("isRegisteredForRemoteNotification"),
        QStringLiteral("appUsedOnce"),
        QStringLiteral("servicedCountry"),
    };
    return names[size_t(m_value)];
}

UserRepository &Repository::user()
{
    static UserRepository userRepository(std::make_shared<DocumentDirectoryManager>());
    return userRepository;
}

DeviceRepository &Repository::device()
{
    static DeviceRepository deviceRepository(std::make_shared<DocumentDirectoryManager>());
    return deviceRepository;
}
