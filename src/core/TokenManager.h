#pragma once

#include "core/TokenKey.h"

#include <QString>
#include <QStringList>

#include <optional>

// The receiver's credentials in the platform keychain. "authToken" and
// "identifierForVendor" are used as keychain keys unchanged; the other keys
// get "-" and the build target's name appended (once).
// Failed writes and deletions are not reported. Safe from any thread.
class TokenManager
{
public:
    static void storeToken(const QString &token, TokenKey key);
    static void storeToken(const QString &token, TokenKeyWithDefault key);
    [[nodiscard]] static std::optional<QString> token(TokenKey key);
    // The stored text, else the key's default, which is stored first. "" when
    // the device gives no default (nothing is stored then).
    [[nodiscard]] static QString token(TokenKeyWithDefault key);
    static void removeToken(TokenKey key);
    static void removeToken(TokenKeyWithDefault key);
    // Deletes "identifierForVendor", "authToken", "refreshToken-<target>",
    // "authTokenId-<target>", in that order.
    static void clearData();
    // Reads every token into the keychain's memory on another thread, so
    // the first reads on the interface thread find them there.
    static void prefetch();

    // The keychain key of a raw key; the signed-in state names the remembered
    // password's entry with it too.
    [[nodiscard]] static QString id(const QString &rawKey);

private:
    [[nodiscard]] static QStringList allKeys();
    [[nodiscard]] static QStringList environmentAgnostic();
};
