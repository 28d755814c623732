/*
 * Names the single order-card design. It has one enum value with one fixed raw text, a reverse
 * lookup that accepts only that exact text, and a hash on the enum's integer for Qt hash
 * containers.
 */
#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The one order-card design, registered under each TableViewCellIdentifier.
class TableViewCellNibName
{
public:
    enum Value { inProgressCell };

    constexpr TableViewCellNibName(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Ignores m_value: with one enumerator every instance has the same name.
    [[nodiscard]] QString rawValue() const { return QStringLiteral("InProgressTableViewCell"); }
    [[nodiscard]] static std::optional<TableViewCellNibName> fromRawValue(const QString &rawValue)
    {
        // Exact, case-sensitive comparison; any other text, the empty one included, gives nullopt.
        if (rawValue == u"InProgressTableViewCell")
            return TableViewCellNibName(inProgressCell);
        return std::nullopt;
    }

private:
    Value m_value;
};

inline size_t qHash(TableViewCellNibName value, size_t seed = 0)
{
    return qHash(int(TableViewCellNibName::Value(value)), seed);
}
