/*
 * Wraps the two notification names as an enum with text raw values, converts between the enum and
 * its text in both directions, and hashes by the enum's integer so the type can key Qt hash
 * containers.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The in-process notifications that carry pushes and links, posted on
// NotificationCenter::defaultCenter() under their raw values.
class PostNotificationName
{
public:
    enum Value { scheduleNotification, remoteNotificaion };

    constexpr PostNotificationName(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const
    {
        // Only scheduleNotification has its own text; every other value maps to the remote one.
        return m_value == scheduleNotification ? QStringLiteral("PostScheduleRemoteNotification")
                                               : QStringLiteral("PostRemoteNotification");
    }
    // Whole text, case-sensitive.
    [[nodiscard]] static std::optional<PostNotificationName> fromRawValue(const QString &rawValue)
    {
        if (rawValue == u"PostScheduleRemoteNotification")
            return PostNotificationName(scheduleNotification);
        if (rawValue == u"PostRemoteNotification")
            return PostNotificationName(remoteNotificaion);
        return std::nullopt;
    }

private:
    Value m_value;
};

inline size_t qHash(PostNotificationName name, size_t seed = 0)
{
    // Hashes the underlying integer, so equal names hash equally under the same seed.
    return qHash(int(PostNotificationName::Value(name)), seed);
}
