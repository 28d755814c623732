#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// Where the keychain keeps its texts. Implementations must be safe to call
// from any thread.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;
    // false when the text could not be stored.
    virtual bool set(const QString &key, const QString &value) = 0;
    [[nodiscard]] virtual std::optional<QString> get(const QString &key) = 0;
    // get(), telling an entry that is not there from a keyring that did not
    // answer (failed: true, no value).
    struct Lookup
    {
        std::optional<QString> value;
        bool failed = false;
    };
    [[nodiscard]] virtual Lookup lookup(const QString &key) { return Lookup{get(key), false}; }
    // Removing an absent entry succeeds.
    virtual bool remove(const QString &key) = 0;
    [[nodiscard]] virtual QString name() const = 0;
    // Why the last failed operation failed, for the log; "" when unknown.
    [[nodiscard]] virtual QString lastError() const { return {}; }
};

// Keeps the texts for the life of the process only.
class InMemoryKeychainBackend final : public KeychainBackend
{
public:
    bool set(const QString &key, const QString &value) override;
    [[nodiscard]] std::optional<QString> get(const QString &key) override;
    bool remove(const QString &key) override;
    [[nodiscard]] QString name() const override;

private:
    QMutex m_mutex;
    QHash<QString, QString> m_items;
};
