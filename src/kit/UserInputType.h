#pragma once

#include <QHashFunctions>
#include <QString>

// The kinds of the sign-up form's fields, with their view tags, icons and
// placeholders. Tags: first name 2000, last name 2001, e-mail 2002,
// password 2004, phone 2003.
class UserInputType
{
public:
    enum Value { FIRSTNAME, LASTNAME, EMAIL, PASSWORD, PHONE };

    constexpr UserInputType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // The kind with this tag; FIRSTNAME for any other integer.
    [[nodiscard]] static UserInputType initFromInt(int value);
    [[nodiscard]] int intRepresentation() const;
    [[nodiscard]] QString selected() const;
    [[nodiscard]] QString unSelected() const;
    // The localised placeholder.
    [[nodiscard]] QString placeholder() const;

private:
    Value m_value;
};

inline size_t qHash(UserInputType value, size_t seed = 0)
{
    return qHash(int(UserInputType::Value(value)), seed);
}
