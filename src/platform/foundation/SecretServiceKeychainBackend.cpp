#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QLoggingCategory>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

Q_LOGGING_CATEGORY(lcSecretService, "zuvel.platform.keychain")

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "org.zuvel.Zuvel.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

constexpr const char *kApplication = "zuvel";

} // namespace

SecretServiceKeychainBackend::SecretServiceKeychainBackend(const QByteArray &collection)
    : m_collection(collection)
{
}

bool SecretServiceKeychainBackend::report(GError *error, const char *what)
{
    if (!error)
        return true;
    // The message names the operation only, never the value.
    const QString message = QString::fromUtf8(error->message);
    qCDebug(lcSecretService) << what << "failed:" << message;
    g_error_free(error);
    QMutexLocker lock(&m_mutex);
    m_lastError = message;
    return false;
}

QString SecretServiceKeychainBackend::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

bool SecretServiceKeychainBackend::isAvailable()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    if (service)
        g_object_unref(service);
    return service != nullptr;
}

bool SecretServiceKeychainBackend::set(const QString &key, const QString &value)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    const QByteArray label = QByteArrayLiteral("Zuvel: ") + k;
    secret_password_store_sync(schema(), m_collection.constData(), label.constData(), v.constData(), nullptr,
                               &error, "application", kApplication, "key", k.constData(), nullptr);
    return report(error, "store");
}

std::optional<QString> SecretServiceKeychainBackend::get(const QString &key)
{
    return lookup(key).value;
}

KeychainBackend::Lookup SecretServiceKeychainBackend::lookup(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    gchar *password = secret_password_lookup_sync(schema(), nullptr, &error, "application", kApplication, "key",
                                                  k.constData(), nullptr);
    if (!report(error, "lookup"))
        return Lookup{std::nullopt, true};
    if (!password)
        return {};
    const QString text = QString::fromUtf8(password);
    secret_password_free(password);
    return Lookup{text, false};
}

bool SecretServiceKeychainBackend::remove(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    secret_password_clear_sync(schema(), nullptr, &error, "application", kApplication, "key", k.constData(),
                               nullptr);
    return report(error, "clear");
}

QString SecretServiceKeychainBackend::name() const
{
    return QStringLiteral("secret-service");
}
