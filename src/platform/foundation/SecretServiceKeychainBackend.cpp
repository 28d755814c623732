/*
 * Keeps keychain strings in the desktop keyring through libsecret, which is opened with dlopen on
 * first use rather than linked. Its functions are resolved once into a process-wide table; when
 * any is missing, every keyring operation reports failure. Each call blocks on a synchronous
 * libsecret call keyed by the two schema attributes, and report() turns GErrors into the message
 * lastError() returns.
 */
#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QLoggingCategory>

// libsecret's headers use "signals" as an identifier.
#undef signals
#include <libsecret/secret.h>
// Restored right after the include, so Qt's signals keyword works again for the code that follows.
#define signals Q_SIGNALS

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcSecretService, "zuvel.platform.keychain")

namespace {

// libsecret, opened by the first thread that needs the keyring (at launch
// the keychain's prefetch, off the interface thread): linked, it and its
// libraries (GIO, GObject, libmount, …) would be loaded and set up before
// the app's first frame.
struct LibSecret
{
    // Typed from the libsecret and GLib declarations, so each call through a pointer is checked
    // against the real signature.
    decltype(&secret_service_get_sync) serviceGetSync = nullptr;
    decltype(&secret_password_store_sync) storeSync = nullptr;
    decltype(&secret_password_lookup_sync) lookupSync = nullptr;
    decltype(&secret_password_clear_sync) clearSync = nullptr;
    decltype(&secret_password_free) passwordFree = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;

    [[nodiscard]] bool isLoaded() const
    {
        return serviceGetSync && storeSync && lookupSync && clearSync && passwordFree && errorFree && objectUnref;
    }
};

template<typename Function>
void resolve(void *library, const char *name, Function &function)
{
    // dlsym gives null for an absent name, which leaves that pointer null and makes isLoaded()
    // false.
    function = reinterpret_cast<Function>(dlsym(library, name));
}

const LibSecret &libsecret()
{
    // A function-local static is initialised only once, even when threads race; a failed load is
    // kept too and never retried.
    static const LibSecret library = [] {
        LibSecret loaded;
        // Kept open for the process.
        void *handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qCWarning(lcSecretService) << "no libsecret:" << dlerror();
            return loaded;
        }
        resolve(handle, "secret_service_get_sync", loaded.serviceGetSync);
        resolve(handle, "secret_password_store_sync", loaded.storeSync);
        resolve(handle, "secret_password_lookup_sync", loaded.lookupSync);
        resolve(handle, "secret_password_clear_sync", loaded.clearSync);
        resolve(handle, "secret_password_free", loaded.passwordFree);
        resolve(handle, "g_error_free", loaded.errorFree);
        resolve(handle, "g_object_unref", loaded.objectUnref);
        if (!loaded.isLoaded())
            qCWarning(lcSecretService) << "libsecret lacks a function the keychain uses";
        return loaded;
    }();
    return library;
}

const SecretSchema *schema()
{
    // Two string attributes, application and key; the entry with a null name ends the attribute
    // list.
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

// Returns true when there was no error; otherwise it copies the message, frees the GError and
// records the message as the last error.
bool SecretServiceKeychainBackend::report(GError *error, const char *what)
{
    if (!error)
        return true;
    // The message names the operation only, never the value.
    const QString message = QString::fromUtf8(error->message);
    if (qstrcmp(what, "lookup") == 0)
        qCDebug(lcSecretService) << what << "failed:" << message;
    libsecret().errorFree(error);
    QMutexLocker lock(&m_mutex);
    m_lastError = message;
    return false;
}

QString SecretServiceKeychainBackend::lastError() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastError;
}

// Opens a session with the Secret Service; any error or a null service means unavailable.
bool SecretServiceKeychainBackend::isAvailable()
{
    const LibSecret &lib = libsecret();
    if (!lib.isLoaded())
        return false;
    GError *error = nullptr;
    SecretService *service = lib.serviceGetSync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error) {
        lib.errorFree(error);
        return false;
    }
    if (!service)
        return false;
    // One reference for the process: libsecret keeps its service (the bus
    // connection, the open session) only while someone holds it, and would
    // otherwise set it up again for the next call.
    static SecretService *kept = nullptr;
    // The first successful call keeps its reference; later calls drop the extra one they just got.
    if (kept)
        lib.objectUnref(service);
    else
        kept = service;
    return true;
}

bool SecretServiceKeychainBackend::set(const QString &key, const QString &value)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    // The label is what keyring tools show for the item, e.g. "Zuvel: token" for the key "token".
    const QByteArray label = QByteArrayLiteral("Zuvel: ") + k;
    if (!libsecret().isLoaded())
        return false;
    // Attributes follow as name/value pairs ending in nullptr and must match the schema; the same
    // pair in lookup and clear finds this item again.
    const gboolean stored = libsecret().storeSync(schema(), m_collection.constData(), label.constData(), v.constData(),
                                                  nullptr, &error, "application", kApplication, "key", k.constData(),
                                                  nullptr);
    if (!report(error, "store"))
        return false;
    if (!stored) {
        // Said no without saying why (a prompt dismissed, say).
        QMutexLocker lock(&m_mutex);
        m_lastError = QStringLiteral("the keyring did not keep it");
        return false;
    }
    return true;
}

std::optional<QString> SecretServiceKeychainBackend::get(const QString &key)
{
    return lookup(key).value;
}

// An unloaded library or an error yields the failed form (nullopt with true), unlike the default
// Lookup returned when no item matches.
KeychainBackend::Lookup SecretServiceKeychainBackend::lookup(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    if (!libsecret().isLoaded())
        return Lookup{std::nullopt, true};
    gchar *password = libsecret().lookupSync(schema(), nullptr, &error, "application", kApplication, "key",
                                             k.constData(), nullptr);
    if (!report(error, "lookup"))
        return Lookup{std::nullopt, true};
    if (!password)
        return {};
    // Copied before freeing, as the returned buffer belongs to the caller and is released with
    // secret_password_free.
    const QString text = QString::fromUtf8(password);
    libsecret().passwordFree(password);
    return Lookup{text, false};
}

bool SecretServiceKeychainBackend::remove(const QString &key)
{
    GError *error = nullptr;
    const QByteArray k = key.toUtf8();
    if (!libsecret().isLoaded())
        return false;
    // Whether an item was actually removed is ignored: removing an absent key with no error
    // returns true.
    libsecret().clearSync(schema(), nullptr, &error, "application", kApplication, "key", k.constData(), nullptr);
    return report(error, "clear");
}

QString SecretServiceKeychainBackend::name() const
{
    return QStringLiteral("secret-service");
}
