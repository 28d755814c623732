#include "platform/foundation/Keychain.h"

#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QDeadlineTimer>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <cstdlib>

Q_LOGGING_CATEGORY(lcKeychain, "zuvel.platform.keychain")

namespace {

// Locks, always taken in this order: ioMutex, backendMutex, memoryMutex,
// noticeMutex.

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

// True while the installed backend is memory in place of a keyring that
// did not answer or refused (under backendMutex).
bool &inPlaceOfKeyring()
{
    static bool inPlace = false;
    return inPlace;
}

// Whether the first text kept in memory only has been told, and to whom.
QMutex &noticeMutex()
{
    static QMutex mutex;
    return mutex;
}

bool &noticeGiven()
{
    static bool given = false;
    return given;
}

std::function<void()> &noticeHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Called with no keychain lock held.
void tellKeptForThisRunOnly()
{
    std::function<void()> handler;
    {
        QMutexLocker lock(&noticeMutex());
        if (noticeGiven() || !noticeHandler())
            return;
        noticeGiven() = true;
        handler = noticeHandler();
    }
    handler();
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

// What a lookup found, unless a store or delete made since it began says
// otherwise.
void rememberFound(const QString &key, const std::optional<QString> &value)
{
    QMutexLocker lock(&memoryMutex());
    if (!memory().contains(key))
        memory().insert(key, value);
}

// Keys a read ahead is still to look up, and deletes waiting behind it.
QMutex &queueMutex()
{
    static QMutex mutex;
    return mutex;
}

QWaitCondition &queueChanged()
{
    static QWaitCondition condition;
    return condition;
}

QSet<QString> &readingAhead()
{
    static QSet<QString> keys;
    return keys;
}

QSet<QString> &deletesWaiting()
{
    static QSet<QString> keys;
    return keys;
}

// Waits until no delete waits behind a read ahead (for key, or for any
// key when key is empty), for at most a few seconds: a keyring that does
// not answer must not hold up a store or the end of the process for long.
void waitForDeletes(const QString &key = {})
{
    constexpr int patienceMs = 5000;
    QMutexLocker lock(&queueMutex());
    QDeadlineTimer deadline(patienceMs);
    while ((key.isEmpty() ? !deletesWaiting().isEmpty() : deletesWaiting().contains(key))
           && queueChanged().wait(&queueMutex(), deadline)) {
    }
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
            inPlaceOfKeyring() = true;
        }
        // Nothing to forget: what the memory holds by now are deletes made
        // while the keyring was being opened, still on their way to it.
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
        inPlaceOfKeyring() = true;
        // What the keyring held is not in the new backend.
        forgetAll();
    }
    return backend;
}

} // namespace

void Keychain::setBackend(std::shared_ptr<KeychainBackend> backend)
{
    waitForDeletes();
    QMutexLocker io(&ioMutex());
    QMutexLocker lock(&backendMutex());
    installed() = std::move(backend);
    inPlaceOfKeyring() = false;
    forgetAll();
    QMutexLocker notice(&noticeMutex());
    noticeGiven() = false;
}

void Keychain::setKeptForThisRunOnlyHandler(std::function<void()> handler)
{
    QMutexLocker lock(&noticeMutex());
    noticeHandler() = std::move(handler);
}

bool Keychain::set(const QString &key, const QString &value)
{
    // A delete still waiting goes to the keyring first.
    waitForDeletes(key);
    bool kept = false;
    bool forThisRunOnly = false;
    {
        QMutexLocker io(&ioMutex());
        const std::shared_ptr<KeychainBackend> current = backend();
        kept = current->set(key, value) || keepInMemory(current)->set(key, value);
        if (kept)
            remember(key, value);
        else
            forget(key);
        QMutexLocker lock(&backendMutex());
        // An empty value clears what was kept (a password reset while signed
        // out stores one): nothing is lost with the run, so nothing is told.
        forThisRunOnly = kept && inPlaceOfKeyring() && !value.isEmpty();
    }
    if (forThisRunOnly)
        tellKeptForThisRunOnly();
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
        rememberFound(key, found.value);
    return remembered(key).value_or(found.value);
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
    {
        // The launch deletes tokens while the read ahead may still wait
        // for the keyring to answer: the delete waits on the read ahead's
        // thread instead of this one, and the entry reads as gone at once.
        // A crash before it is done leaves what a new installation clears
        // again at its next launch.
        QMutexLocker lock(&queueMutex());
        if (readingAhead().contains(key)) {
            remember(key, std::nullopt);
            deletesWaiting().insert(key);
            QThreadPool::globalInstance()->start([key] {
                {
                    QMutexLocker io(&ioMutex());
                    const std::shared_ptr<KeychainBackend> current = backend();
                    if (!current->remove(key))
                        keepInMemory(current)->remove(key);
                    remember(key, std::nullopt);
                }
                QMutexLocker done(&queueMutex());
                deletesWaiting().remove(key);
                queueChanged().wakeAll();
            });
            return true;
        }
    }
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
    {
        QMutexLocker lock(&queueMutex());
        static const bool drainedAtExit = [] {
            // Deletes still waiting reach the keyring before the process
            // ends; what they use is made first, so it goes after.
            (void)ioMutex();
            (void)backendMutex();
            (void)installed();
            (void)memoryMutex();
            (void)memory();
            (void)queueChanged();
            (void)deletesWaiting();
            std::atexit([] { waitForDeletes(); });
            return true;
        }();
        Q_UNUSED(drainedAtExit)
        for (const QString &key : keys)
            readingAhead().insert(key);
    }
    QThreadPool::globalInstance()->start([keys] {
        for (const QString &key : keys) {
            (void)Keychain::get(key);
            QMutexLocker lock(&queueMutex());
            readingAhead().remove(key);
        }
    });
}
