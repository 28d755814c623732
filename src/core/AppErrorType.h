#pragma once

#include <QHashFunctions>
#include <QString>

// Turns an HTTP status into a title and a message (plain, not localised).
class AppErrorType
{
public:
    enum Value { http204NoResource, http401Unuathorized, http403Forbidden, http400Range, http500Range };

    constexpr AppErrorType(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] static AppErrorType typeForHTTPCode(int code);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;

private:
    Value m_value;
};

inline size_t qHash(AppErrorType type, size_t seed = 0)
{
    return qHash(int(AppErrorType::Value(type)), seed);
}
