#include "platform/foundation/Keychain.h"

#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcKeychain, "zuvel.platform.keychain")

namespace {

// Locks, always taken in this order: ioMutex, backendMutex, memoryMutex.

// Held across a call to the backend and the update of the memory after it,
// so the memory follows the backend in the order the calls were made.
QMutex &ioMutex()
{
    static QMutex mutex;
    return mutex;
}

QMutex &backendMutex()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<KeychainBackend> &installed()
{
    static std::shared_ptr<KeychainBackend> backend;
    return backend;
}

// What the installed backend was last seen to hold under each key (no value:
// seen to hold nothing).
QMutex &memoryMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, std::optional<QString>> &memory()
{
    static QHash<QString, std::optional<QString>> known;
    return known;
}

std::optional<std::optional<QString>> remembered(const QString &key)
{
    QMutexLocker lock(&memoryMutex());
    const auto it = memory().constFind(key);
    if (it == memory().constEnd())
        return std::nullopt;
    return *it;
}

void remember(const QString &key, const std::optional<QString> &value)
{
    QMutexLocker lock(&memoryMutex());
    memory().insert(key, value);
}

void forget(const QString &key)
{
    QMutexLocker lock(&memoryMutex());
    memory().remove(key);
}

void forgetAll()
{
    QMutexLocker lock(&memoryMutex());
    memory().clear();
}

} // namespace

std::shared_ptr<KeychainBackend> Keychain::backend()
{
    QMutexLocker lock(&backendMutex());
    std::shared_ptr<KeychainBackend> &backend = installed();
    if (!backend) {
        if (SecretServiceKeychainBackend::isAvailable()) {
            backend = std::make_shared<SecretServiceKeychainBackend>();
        } else {
            qCWarning(lcKeychain) << "no Secret Service answers; credentials are kept in memory for this run only";
            backend = std::make_shared<InMemoryKeychainBackend>();
        }
        forgetAll();
    }
    return backend;
}

namespace {

// From here on this process keeps its credentials in memory: the backend
// that just refused is replaced, once, whoever got there first.
std::shared_ptr<KeychainBackend> keepInMemory(const std::shared_ptr<KeychainBackend> &refusing)
{
    QMutexLocker lock(&backendMutex());
    std::shared_ptr<KeychainBackend> &backend = installed();
    if (backend == refusing) {
        const QString reason = refusing->lastError();
        qCWarning(lcKeychain).noquote()
            << QStringLiteral("the keyring refuses to keep credentials%1; they are kept in memory for this run only")
                   .arg(reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
        backend = std::make_shared<InMemoryKeychainBackend>();
        // What the keyring held is not in the new backend.
        forgetAll();
    }
    return backend;
}

} // namespace

void Keychain::setBackend(std::shared_ptr<KeychainBackend> backend)
{
    QMutexLocker io(&ioMutex());
    QMutexLocker lock(&backendMutex());
    installed() = std::move(backend);
    forgetAll();
}

bool Keychain::set(const QString &key, const QString &value)
{
    QMutexLocker io(&ioMutex());
    const std::shared_ptr<KeychainBackend> current = backend();
    const bool kept = current->set(key, value) || keepInMemory(current)->set(key, value);
    if (kept)
        remember(key, value);
    else
        forget(key);
    return kept;
}

std::optional<QString> Keychain::get(const QString &key)
{
    if (const std::optional<std::optional<QString>> known = remembered(key))
        return *known;
    QMutexLocker io(&ioMutex());
    // Someone else may have read or changed it while this call waited.
    if (const std::optional<std::optional<QString>> known = remembered(key))
        return *known;
    const KeychainBackend::Lookup found = backend()->lookup(key);
    // A keyring that did not answer says nothing about the entry: ask again
    // next time rather than take it as gone for the rest of the run.
    if (!found.failed)
        remember(key, found.value);
    return found.value;
}

bool Keychain::remove(const QString &key)
{
    // What the keyring was seen not to hold needs no round trip to delete:
    // the launch clears tokens a new installation never had.
    const auto knownAbsent = [&key] {
        const std::optional<std::optional<QString>> known = remembered(key);
        return known && !known->has_value();
    };
    if (knownAbsent())
        return true;
    // In memory from now on, so the entry reads as gone for this process.
    QMutexLocker io(&ioMutex());
    // A read ahead may have just looked.
    if (knownAbsent())
        return true;
    const std::shared_ptr<KeychainBackend> current = backend();
    const bool removed = current->remove(key) || keepInMemory(current)->remove(key);
    if (removed)
        remember(key, std::nullopt);
    else
        forget(key);
    return removed;
}

void Keychain::prefetch(const QStringList &keys)
{
    QThreadPool::globalInstance()->start([keys] {
        for (const QString &key : keys)
            (void)Keychain::get(key);
    });
}
