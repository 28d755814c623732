#pragma once

#include "platform/foundation/Keychain.h"

#include <QStringList>

// An in-memory keychain that records every operation as "set key=value",
// "get key" or "remove key". With refuses set it stores and deletes nothing,
// as a locked keyring does.
class RecordingKeychain final : public KeychainBackend
{
public:
    bool set(const QString &key, const QString &value) override
    {
        log << QStringLiteral("set %1=%2").arg(key, value);
        if (refuses)
            return false;
        items.insert(key, value);
        return true;
    }
    std::optional<QString> get(const QString &key) override
    {
        log << QStringLiteral("get %1").arg(key);
        const auto it = items.constFind(key);
        return it == items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    bool remove(const QString &key) override
    {
        log << QStringLiteral("remove %1").arg(key);
        if (refuses)
            return false;
        items.remove(key);
        return true;
    }
    QString name() const override { return QStringLiteral("recording"); }
    QString lastError() const override { return refuses ? QStringLiteral("collection is locked") : QString(); }

    static std::shared_ptr<RecordingKeychain> install()
    {
        auto keychain = std::make_shared<RecordingKeychain>();
        Keychain::setBackend(keychain);
        return keychain;
    }

    QStringList log;
    QHash<QString, QString> items;
    bool refuses = false;
};
