#pragma once

#include "platform/foundation/KeychainBackend.h"

// The desktop keyring through libsecret (the freedesktop Secret Service).
// Items carry the attributes application="zuvel" and key=<key> in the
// default collection.
class SecretServiceKeychainBackend final : public KeychainBackend
{
public:
    // True when a Secret Service answers on the session bus.
    [[nodiscard]] static bool isAvailable();

    bool set(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QString> get(const QString &key) override;
    bool remove(const QString &key) override;
    [[nodiscard]] QString name() const override;
};
