#pragma once

#include <QList>
#include <QString>

#include <optional>

// The keychain entries of the signed-in receiver.
class TokenKey
{
public:
    enum Value { authToken, refreshToken, authTokenId };

    constexpr TokenKey(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static std::optional<TokenKey> fromRawValue(const QString &rawValue);
    [[nodiscard]] static const QList<TokenKey> &allValues();

private:
    Value m_value;
};

// Keychain entries with a default value written on first read.
class TokenKeyWithDefault
{
public:
    enum Value { vendorId };

    constexpr TokenKeyWithDefault(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static const QList<TokenKeyWithDefault> &allValues();
    // The device's vendor identifier (UUID text); nullopt when the device has none.
    [[nodiscard]] std::optional<QString> defaultValue() const;

private:
    Value m_value;
};
