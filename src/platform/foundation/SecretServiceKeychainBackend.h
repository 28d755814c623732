#pragma once

#include "platform/foundation/KeychainBackend.h"

#include <QByteArray>
#include <QMutex>

// The desktop keyring through libsecret (the freedesktop Secret Service).
// Items carry the attributes application="zuvel" and key=<key>; new ones go
// to the given collection (an alias or an object path), the default one
// unless told otherwise. A store or delete that fails is not logged here:
// the keychain says once what it does about it, with lastError(). A lookup
// that fails is logged at debug level, as the keychain asks again.
class SecretServiceKeychainBackend final : public KeychainBackend
{
public:
    static constexpr const char *defaultCollection = "default";

    explicit SecretServiceKeychainBackend(const QByteArray &collection = defaultCollection);

    // True when a Secret Service answers on the session bus.
    [[nodiscard]] static bool isAvailable();

    bool set(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QString> get(const QString &key) override;
    [[nodiscard]] Lookup lookup(const QString &key) override;
    bool remove(const QString &key) override;
    [[nodiscard]] QString name() const override;
    [[nodiscard]] QString lastError() const override;

private:
    bool report(struct _GError *error, const char *what);

    const QByteArray m_collection;
    mutable QMutex m_mutex;
    QString m_lastError;
};
