/*
 * Names the keychain entries and derives each entry's keychain key from its raw name and the build
 * target. Entries are then read, written and deleted through Keychain by that key. Every public
 * operation goes through id(), so a raw name and its suffixed form reach the same entry. The
 * vendor-id entry is filled from the device on its first read.
 */
#include "core/TokenManager.h"

#include "core/AppTarget.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/Keychain.h"

QString TokenKey::rawValue() const
{
    switch (m_value) {
    case authToken:
        return QStringLiteral("authToken");
    case refreshToken:
        return QStringLiteral("refreshToken");
    case authTokenId:
        // authTokenId breaks out of the switch to the final return, which also answers any value
        // outside the enum.
        break;
    }
    return QStringLiteral("authTokenId");
}

std::optional<TokenKey> TokenKey::fromRawValue(const QString &rawValue)
{
    for (TokenKey key : allValues()) {
        if (key.rawValue() == rawValue)
            return key;
    }
    return std::nullopt;
}

const QList<TokenKey> &TokenKey::allValues()
{
    static const QList<TokenKey> all = {authToken, refreshToken, authTokenId};
    return all;
}

QString TokenKeyWithDefault::rawValue() const
{
    return QStringLiteral("identifierForVendor");
}

const QList<TokenKeyWithDefault> &TokenKeyWithDefault::allValues()
{
    static const QList<TokenKeyWithDefault> all = {vendorId};
    return all;
}

std::optional<QString> TokenKeyWithDefault::defaultValue() const
{
    return DeviceIdentity::identifierForVendor();
}

void TokenManager::prefetch()
{
    QStringList keychainKeys;
    for (const QString &rawKey : allKeys())
        keychainKeys << id(rawKey);
    Keychain::prefetch(keychainKeys);
}

QStringList TokenManager::allKeys()
{
    QStringList keys;
    for (TokenKeyWithDefault key : TokenKeyWithDefault::allValues())
        keys << key.rawValue();
    for (TokenKey key : TokenKey::allValues())
        keys << key.rawValue();
    return keys;
}

QStringList TokenManager::environmentAgnostic()
{
    // These two raw names stay unsuffixed and are shared by every build target.
    return {TokenKeyWithDefault(TokenKeyWithDefault::vendorId).rawValue(), TokenKey(TokenKey::authToken).rawValue()};
}

QString TokenManager::id(const QString &rawKey)
{
    if (environmentAgnostic().contains(rawKey))
        return rawKey;
    const QString suffix = u'-' + AppTarget::getTargetName();
    // Appending only when the suffix is missing keeps id() idempotent: with target "Dev", both
    // "refreshToken" and "refreshToken-Dev" give "refreshToken-Dev".
    return rawKey.endsWith(suffix) ? rawKey : rawKey + suffix;
}

void TokenManager::storeToken(const QString &token, TokenKey key)
{
    Keychain::set(id(key.rawValue()), token);
}

void TokenManager::storeToken(const QString &token, TokenKeyWithDefault key)
{
    Keychain::set(id(key.rawValue()), token);
}

std::optional<QString> TokenManager::token(TokenKey key)
{
    return Keychain::get(id(key.rawValue()));
}

QString TokenManager::token(TokenKeyWithDefault key)
{
    const QString keychainKey = id(key.rawValue());
    if (const std::optional<QString> stored = Keychain::get(keychainKey))
        return *stored;
    const std::optional<QString> fallback = key.defaultValue();
    // With no stored value and no device default, nothing is written and an empty text is
    // returned.
    if (!fallback)
        return {};
    // Once stored, the default is what later reads return, even if the device's identifier
    // changes.
    Keychain::set(keychainKey, *fallback);
    return *fallback;
}

void TokenManager::removeToken(TokenKey key)
{
    Keychain::remove(id(key.rawValue()));
}

void TokenManager::removeToken(TokenKeyWithDefault key)
{
    Keychain::remove(id(key.rawValue()));
}

void TokenManager::clearData()
{
    for (const QString &rawKey : allKeys()) {
        const QString keychainKey = id(rawKey);
        Keychain::remove(keychainKey);
        // Debug builds check that each deletion took effect.
        Q_ASSERT_X(!Keychain::get(keychainKey), "TokenManager::clearData", "keychain entry still present");
    }
}
