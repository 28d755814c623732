/*
 * A value type for the three order-card kinds. It converts implicitly to and from its enum, maps
 * each kind to a reuse text and back, and hashes by the enum's integer so it can key Qt hash
 * containers.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// Reuse identifiers of the three kinds of order card.
class TableViewCellIdentifier
{
public:
    enum Value { notScheduled, scheduled, completed };

    constexpr TableViewCellIdentifier(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const
    {
        switch (m_value) {
        case notScheduled: return QStringLiteral("notScheduledProgressTableViewCell");
        case scheduled: return QStringLiteral("scheduledProgressTableViewCell");
        case completed: return QStringLiteral("completedProgressTableViewCell");
        }
        // Reached only when m_value holds no enumerator, for example an integer cast into the
        // enum; the text is then empty.
        return {};
    }
    [[nodiscard]] static std::optional<TableViewCellIdentifier> fromRawValue(const QString &rawValue)
    {
        // Compares against each kind's text in turn; an unknown or empty text matches none and
        // gives nullopt.
        for (Value v : {notScheduled, scheduled, completed}) {
            if (TableViewCellIdentifier(v).rawValue() == rawValue)
                return TableViewCellIdentifier(v);
        }
        return std::nullopt;
    }

private:
    Value m_value;
};

// Hashes the underlying integer, so equal identifiers hash alike under the same seed.
inline size_t qHash(TableViewCellIdentifier value, size_t seed = 0)
{
    return qHash(int(TableViewCellIdentifier::Value(value)), seed);
}
