#pragma once

#include <QString>

// The two settings of the profile screen, each with its row icon, title and
// switch tag: sound (200) and notifications (201).
class AppSettingsType
{
public:
    enum Value { SOUND, NOTIFICATION };

    constexpr AppSettingsType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The bundle image name of the row icon.
    [[nodiscard]] QString image() const;
    // The localised title.
    [[nodiscard]] QString title() const;
    [[nodiscard]] int tag() const;

private:
    Value m_value;
};
