/*
 * Wraps the two link actions in a small value type. It converts to and from its enum and to and
 * from the exact text a link carries, and it hashes as its enum's int so it can key a QHash.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// What a push or web link asks for its order.
class DeeplinkAction
{
public:
    enum Value { schedule, track };

    constexpr DeeplinkAction(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const
    {
        // Any value other than schedule gives "track".
        return m_value == schedule ? QStringLiteral("schedule") : QStringLiteral("track");
    }
    // Whole text, case-sensitive.
    [[nodiscard]] static std::optional<DeeplinkAction> fromRawValue(const QString &rawValue)
    {
        if (rawValue == u"schedule")
            return DeeplinkAction(schedule);
        if (rawValue == u"track")
            return DeeplinkAction(track);
        return std::nullopt;
    }

private:
    Value m_value;
};

inline size_t qHash(DeeplinkAction action, size_t seed = 0)
{
    return qHash(int(DeeplinkAction::Value(action)), seed);
}
