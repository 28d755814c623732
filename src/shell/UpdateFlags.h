/*
 * Wraps the update check's integer verdict in a type that converts implicitly to and from its
 * enum, and turns a raw integer into a verdict only inside the range 1 to 4.
 */
#pragma once

#include <QtGlobal>

#include <optional>

// The update check's verdict ("update_flag").
class UpdateFlags
{
public:
    enum Value { noUpdate = 1, mandatory = 2, optional = 3, maintainence = 4 };

    constexpr UpdateFlags(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] constexpr qint64 rawValue() const { return m_value; }
    // Nothing for an integer other than 1 to 4.
    [[nodiscard]] static constexpr std::optional<UpdateFlags> fromRawValue(qint64 rawValue)
    {
        // Relies on the four values being contiguous, so 0 and 5 both give nothing.
        if (rawValue >= noUpdate && rawValue <= maintainence)
            return UpdateFlags(Value(rawValue));
        return std::nullopt;
    }

private:
    Value m_value;
};
