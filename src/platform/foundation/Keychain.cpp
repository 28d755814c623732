#include "platform/foundation/Keychain.h"

#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcKeychain, "zuvel.platform.keychain")

namespace {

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
    }
    return backend;
}

} // namespace

void Keychain::setBackend(std::shared_ptr<KeychainBackend> backend)
{
    QMutexLocker lock(&backendMutex());
    installed() = std::move(backend);
}

bool Keychain::set(const QString &key, const QString &value)
{
    const std::shared_ptr<KeychainBackend> current = backend();
    return current->set(key, value) || keepInMemory(current)->set(key, value);
}

std::optional<QString> Keychain::get(const QString &key)
{
    return backend()->get(key);
}

bool Keychain::remove(const QString &key)
{
    // In memory from now on, so the entry reads as gone for this process.
    const std::shared_ptr<KeychainBackend> current = backend();
    return current->remove(key) || keepInMemory(current)->remove(key);
}
