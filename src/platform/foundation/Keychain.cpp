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

void Keychain::setBackend(std::shared_ptr<KeychainBackend> backend)
{
    QMutexLocker lock(&backendMutex());
    installed() = std::move(backend);
}

bool Keychain::set(const QString &key, const QString &value)
{
    return backend()->set(key, value);
}

std::optional<QString> Keychain::get(const QString &key)
{
    return backend()->get(key);
}

bool Keychain::remove(const QString &key)
{
    return backend()->remove(key);
}
