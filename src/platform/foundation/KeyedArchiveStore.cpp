#include "platform/foundation/KeyedArchiveStore.h"

#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

Q_LOGGING_CATEGORY(lcArchiveStore, "zuvel.platform.archive")
// The archive's own, which its writing uses.
Q_DECLARE_LOGGING_CATEGORY(lcArchive)

namespace {

quint64 nextVersion()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

std::atomic<void (*)(KeyedArchiveStore::LoadStep, const QString &)> loadObserver{nullptr};

} // namespace

// The one thread that reads ahead and writes every store's file.
//
// A write that fails (a full disk, a folder gone) leaves the store's file as
// it was and the store due: it is tried again after a pause that doubles
// with each failure, up to a minute, and at once by flush(). Changes made in
// the meantime wait for that retry. Each store says why its writes fail
// once, and again only when the reason changes.
//
// However the process ends short of SIGKILL (a quit, a return from main,
// exit() on any thread, as Qt's X11 connection does when the display goes),
// an exit handler gives what is not on disk one last try, for a few seconds
// at most. The writer is never destroyed: a write the disk holds up may
// outlast that handler.
class KeyedArchiveWriter
{
public:
    static KeyedArchiveWriter &shared()
    {
        static auto *writer = made = new KeyedArchiveWriter;
        return *writer;
    }

    // The writer, once a store has used it.
    static KeyedArchiveWriter *existing() { return made.load(); }

    // Queues store unless it is already waiting, for its turn or its retry.
    void enqueue(KeyedArchiveStore *store)
    {
        std::lock_guard lock(m_mutex);
        if (m_retries.contains(store))
            return;
        queue(store);
    }

    bool flush()
    {
        std::unique_lock lock(m_mutex);
        // Past the last try nothing is written any more.
        if (m_stop)
            return stoppedState() == Finish::Written;
        waitForAll(lock, std::nullopt);
        return m_failures.isEmpty();
    }

    // The last try at the quit, as finishAtQuit(); then nothing more is
    // written. false while a write the disk holds up is still under way.
    bool finishForGood()
    {
        Finish finish = Finish::Written;
        {
            std::unique_lock lock(m_mutex);
            if (std::this_thread::get_id() == m_thread.get_id())
                return false;
            if (!m_stop) {
                const Clock::time_point deadline = m_endBy.value_or(Clock::now() + lastTryLimit);
                if (!waitForAll(lock, deadline))
                    m_endBy = deadline;
                m_stop = true;
            }
            finish = stoppedState();
        }
        sayWhatIsLost(finish);
        return finish != Finish::TimedOut;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds firstRetry{500};
    static constexpr std::chrono::milliseconds lastRetry{60000};

    struct Encoded
    {
        quint64 version = 0;
        QByteArray bytes;
    };

    enum class Outcome { Nothing, Written, Failed };

    struct Failure
    {
        int attempts = 0;
        QString reported;
    };

    // How long the exit waits for the last writes: a disk that does not
    // answer must not keep the process from ending.
    static constexpr std::chrono::seconds lastTryLimit{3};

    KeyedArchiveWriter()
    {
        m_thread = std::thread([this] { run(); });
        // Nothing changed before the application quits or goes away is lost.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &flushAtEnd);
        qAddPostRoutine(&flushAtEnd);
        // Exit handlers and static objects go in the reverse order of their
        // making: the categories the writing logs to are made first, so
        // that they are still there for the exit's last writes.
        lcArchiveStore();
        lcArchive();
        std::atexit(&flushAtExit);
    }

    // Never destroyed.
    ~KeyedArchiveWriter() = delete;
    Q_DISABLE_COPY_MOVE(KeyedArchiveWriter)

    // At the quit, and as the application object goes. A time-out is said
    // by the exit's last try, which has what is left of the time.
    static void flushAtEnd()
    {
        if (const Finish finish = shared().finishAtQuit(); finish != Finish::TimedOut)
            sayWhatIsLost(finish);
    }

    // On the thread that calls exit(), while the other threads still run.
    static void flushAtExit() { sayWhatIsLost(shared().finish(lastTryLimit)); }

    enum class Finish { Written, Failed, TimedOut };

    // Under the lock, once nothing more is written: a write still under
    // way (the disk holding it up) may yet land; changes not on disk are
    // lost.
    Finish stoppedState() const
    {
        if (m_busy)
            return Finish::TimedOut;
        if (!m_queue.empty() || !m_retries.isEmpty() || !m_failures.isEmpty())
            return Finish::Failed;
        return Finish::Written;
    }

    // Once per process, whichever end comes first.
    static void sayWhatIsLost(Finish finish)
    {
        static std::atomic_flag said = ATOMIC_FLAG_INIT;
        if (finish == Finish::Written || said.test_and_set())
            return;
        if (finish == Finish::Failed)
            qCWarning(lcArchiveStore) << "changes that could not be written are lost";
        else
            qCWarning(lcArchiveStore) << "changes not written within the exit's few seconds are lost";
    }

    // Under the lock: queues every store not on disk, those waiting for a
    // retry too, and waits until all are written or tried, or deadline.
    bool waitForAll(std::unique_lock<std::mutex> &lock, std::optional<Clock::time_point> deadline)
    {
        for (auto it = m_retries.constBegin(); it != m_retries.constEnd(); ++it)
            queue(it.key());
        m_retries.clear();
        const auto idle = [this] { return m_queue.empty() && !m_busy; };
        if (!deadline) {
            m_idle.wait(lock, idle);
            return true;
        }
        return m_idle.wait_until(lock, *deadline, idle);
    }

    // As flush(), but a disk that does not answer holds the quit up for
    // lastTryLimit at most, counted with the exit's last try: a write stuck
    // at the quit is still stuck at the exit.
    Finish finishAtQuit()
    {
        std::unique_lock lock(m_mutex);
        if (m_stop)
            return stoppedState();
        if (std::this_thread::get_id() == m_thread.get_id())
            return m_failures.isEmpty() ? Finish::Written : Finish::Failed;
        const Clock::time_point deadline = m_endBy.value_or(Clock::now() + lastTryLimit);
        if (!waitForAll(lock, deadline)) {
            m_endBy = deadline;
            return Finish::TimedOut;
        }
        return m_failures.isEmpty() ? Finish::Written : Finish::Failed;
    }

    // Tries every store not on disk once more, as flush() does, waiting up
    // to limit (or what is left of the quit's); then writes nothing more,
    // as static objects go away.
    Finish finish(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        if (m_stop)
            return stoppedState();
        if (std::this_thread::get_id() == m_thread.get_id())
            return m_failures.isEmpty() ? Finish::Written : Finish::Failed;
        const bool idle = waitForAll(lock, m_endBy.value_or(Clock::now() + limit));
        m_stop = true;
        if (!idle)
            return Finish::TimedOut;
        return m_failures.isEmpty() ? Finish::Written : Finish::Failed;
    }

    // Under the lock.
    void queue(KeyedArchiveStore *store)
    {
        if (m_queued.contains(store))
            return;
        m_queued.insert(store);
        m_queue.push_back(store);
        m_wake.notify_one();
    }

    // Under the lock: the next store to write, once one is due.
    KeyedArchiveStore *next(std::unique_lock<std::mutex> &lock)
    {
        for (;;) {
            // After the exit's last try nothing more is written. The thread
            // waits for the process's end rather than ending: its clean-up
            // at thread exit would meet static objects going away.
            if (m_stop) {
                m_wake.wait(lock);
                continue;
            }
            const Clock::time_point now = Clock::now();
            Clock::time_point soonest = Clock::time_point::max();
            for (auto it = m_retries.begin(); it != m_retries.end();) {
                if (it.value() <= now) {
                    queue(it.key());
                    it = m_retries.erase(it);
                } else {
                    soonest = std::min(soonest, it.value());
                    ++it;
                }
            }
            if (!m_queue.empty()) {
                KeyedArchiveStore *store = m_queue.front();
                m_queue.pop_front();
                m_queued.remove(store);
                return store;
            }
            if (soonest == Clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, soonest);
        }
    }

    void run()
    {
        for (;;) {
            KeyedArchiveStore *store = nullptr;
            {
                std::unique_lock lock(m_mutex);
                store = next(lock);
                m_busy = true;
            }
            QString reason;
            const Outcome outcome = write(*store, reason);
            // Never under this lock: a store's lock comes first.
            if (outcome == Outcome::Failed)
                store->markWriteDue();
            bool sayWhy = false;
            int attempts = 0;
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
                if (outcome == Outcome::Failed) {
                    Failure &failure = m_failures[store];
                    attempts = ++failure.attempts;
                    sayWhy = failure.reported != reason;
                    failure.reported = reason;
                    m_retries.insert(store, Clock::now() + retryDelay(attempts));
                    // A change made meanwhile waits for the retry as well.
                    if (m_queued.remove(store))
                        m_queue.erase(std::find(m_queue.begin(), m_queue.end(), store));
                } else if (outcome == Outcome::Written) {
                    attempts = m_failures.take(store).attempts;
                }
                if (m_queue.empty())
                    m_idle.notify_all();
            }
            if (sayWhy)
                qCWarning(lcArchiveStore).noquote() << "cannot write" << store->path() << "(" + reason + "),"
                                                    << "will try again; changes are kept in memory until then";
            else if (outcome == Outcome::Written && attempts)
                qCInfo(lcArchiveStore).noquote() << "written" << store->path() << "after" << attempts << "failed attempts";
        }
    }

    static std::chrono::milliseconds retryDelay(int attempts)
    {
        const std::chrono::milliseconds delay = firstRetry * (qint64(1) << std::min(attempts - 1, 10));
        return std::min(delay, lastRetry);
    }

    Outcome write(KeyedArchiveStore &store, QString &reason)
    {
        // Copies left by a run killed in the middle of a write go before
        // this run's first; only this thread writes the files.
        if (!m_swept.contains(store.path())) {
            m_swept.insert(store.path());
            KeyedArchive::removeUnfinishedWrites(store.path());
        }
        store.ensureLoaded();
        const Outcome outcome = writeSnapshot(store, reason);
        // Then, the file's entries open to every read meanwhile, its values
        // are made ready for their first reads, which then find them so.
        store.prepareFileEntries();
        return outcome;
    }

    Outcome writeSnapshot(KeyedArchiveStore &store, QString &reason)
    {
        const std::optional<KeyedArchiveStore::Snapshot> snapshot = store.takeSnapshot();
        if (!snapshot)
            return Outcome::Nothing;

        // Entries are encoded again only when their value changed: keeping
        // one order list does not encode the other once more.
        QHash<QString, Encoded> &cache = m_encoded[snapshot->path];
        QHash<QString, Encoded> encoded;
        QList<QByteArray> parts;
        parts.reserve(snapshot->entries.size());
        for (auto it = snapshot->entries.constBegin(); it != snapshot->entries.constEnd(); ++it) {
            // An entry as the file held it is written as it was read; the
            // snapshot keeps its bytes.
            if (!it->archived.isEmpty()) {
                parts.append(it->archived);
                continue;
            }
            const auto known = cache.constFind(it.key());
            QByteArray bytes = known != cache.constEnd() && known->version == it->version
                ? known->bytes
                : KeyedArchive::archivedEntry(it.key(), it->value);
            if (bytes.isEmpty()) {
                // Values are checked as they are set; should one slip
                // through, it alone stays out of the file.
                qCWarning(lcArchiveStore) << "not written: the value under" << it.key() << "cannot be archived";
                continue;
            }
            parts.append(bytes);
            encoded.insert(it.key(), Encoded{it->version, std::move(bytes)});
        }
        cache = std::move(encoded);
        return KeyedArchive::writeArchive(KeyedArchive::archivedData(parts), snapshot->path, &reason)
            ? Outcome::Written
            : Outcome::Failed;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<KeyedArchiveStore *> m_queue;
    QSet<KeyedArchiveStore *> m_queued;
    // Stores whose last write failed, and when each is tried again.
    QHash<KeyedArchiveStore *, Failure> m_failures;
    QHash<KeyedArchiveStore *, Clock::time_point> m_retries;
    bool m_busy = false;
    bool m_stop = false;
    // Set when the quit's wait for the disk ran out: the end of the process
    // waits no longer than that.
    std::optional<Clock::time_point> m_endBy;
    // Only the writer's thread touches these.
    QHash<QString, QHash<QString, Encoded>> m_encoded;
    QSet<QString> m_swept;
    std::thread m_thread;

    static inline std::atomic<KeyedArchiveWriter *> made{nullptr};
};

KeyedArchiveStore::KeyedArchiveStore(const QString &path)
    : m_path(path)
{
}

KeyedArchiveStore &KeyedArchiveStore::at(const QString &path)
{
    // Stores live as long as the process: the writer may still hold one
    // while static objects go away.
    static std::mutex mutex;
    static auto *stores = new QHash<QString, KeyedArchiveStore *>;
    std::lock_guard lock(mutex);
    KeyedArchiveStore *&store = (*stores)[path];
    if (!store)
        store = new KeyedArchiveStore(path);
    return *store;
}

std::optional<KeyedArchiveStore::Entry> KeyedArchiveStore::makeJsonEntry(const QString &key, const QVariant &json)
{
    // Kept as given and converted on first read; whether it can be archived
    // is found now all the same, so that the writer never meets a value it
    // cannot write.
    if (!KeyedArchive::isArchivableJson(json)) {
        qCWarning(lcArchiveStore) << "not stored: the value under" << key << "cannot be archived";
        return std::nullopt;
    }
    return Entry{json, nextVersion(), true};
}

std::optional<KeyedArchiveStore::Entry> KeyedArchiveStore::makeEntry(const QString &key, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return std::nullopt;
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return makeJsonEntry(key, value);
    default:
        if (value.metaType() == QMetaType::fromType<JsonObjectText>())
            return makeJsonEntry(key, value);
        break;
    }
    std::optional<QVariant> readBack = KeyedArchive::readBackForm(value);
    if (!readBack) {
        qCWarning(lcArchiveStore) << "not stored: the value under" << key << "cannot be archived";
        return std::nullopt;
    }
    return Entry{*std::move(readBack), nextVersion(), false};
}

void KeyedArchiveStore::ensureLoaded()
{
    std::unique_lock lock(m_mutex);
    if (m_loaded)
        return;
    const auto observer = loadObserver.load();
    if (m_loading) {
        // The file is read once: a use that comes while another thread reads
        // it waits for that read.
        if (observer) {
            lock.unlock();
            observer(LoadStep::Waiting, m_path);
            lock.lock();
        }
        m_loadEnded.wait(lock, [this] { return m_loaded; });
        return;
    }
    m_loading = true;
    lock.unlock();
    if (observer)
        observer(LoadStep::Reading, m_path);
    // Nothing of ours writes the file before it is read, so reading it
    // without the lock sees what an earlier run left. It is only taken apart
    // into its entries here, so that the uses waiting for it wait for no
    // value to be decoded.
    std::optional<QList<KeyedArchive::ArchivedEntry>> file = KeyedArchive::archivedEntriesWithFile(m_path);
    lock.lock();
    m_loading = false;
    if (!m_loaded) {
        m_loaded = true;
        if (file) {
            Entries entries;
            for (KeyedArchive::ArchivedEntry &archived : *file) {
                // Keyed by what its key reads as, so that setting or removing
                // that key drops the file's bytes. Two entries under one key
                // (or under keys whose bytes read alike) make one, the later,
                // as the whole file reads; only it is written back.
                Entry entry;
                entry.version = nextVersion();
                entry.archived = std::move(archived.bytes);
                entry.file = std::move(archived.data);
                entry.undecoded = true;
                entries.insert(archived.key, std::move(entry));
            }
            m_entries = std::move(entries);
        }
        applyEarlyChanges();
    }
    lock.unlock();
    m_loadEnded.notify_all();
}

KeyedArchiveStore::Entry *KeyedArchiveStore::readyEntry(std::unique_lock<std::mutex> &lock, const QString &key,
                                                        bool asText)
{
    const auto due = [asText](const Entry &entry) { return entry.undecoded || (entry.json && !asText); };
    for (;;) {
        if (!m_entries)
            return nullptr;
        auto it = m_entries->find(key);
        if (it == m_entries->end())
            return nullptr;
        if (!due(*it))
            return &*it;
        // Made without the lock: a large value takes long, and reads of other
        // keys, or changes, need not wait for it.
        Entry ready = *it;
        lock.unlock();
        makeReady(ready, asText);
        lock.lock();
        // Kept unless the entry changed meanwhile; a changed one is looked
        // at afresh.
        if (m_entries) {
            it = m_entries->find(key);
            if (it != m_entries->end() && it->version == ready.version && due(*it)) {
                *it = std::move(ready);
                return &*it;
            }
        }
    }
}

void KeyedArchiveStore::makeReady(Entry &entry, bool asText)
{
    // The version stays throughout: the value is the same, and so are its
    // archived bytes.
    if (entry.undecoded) {
        QVariant value = KeyedArchive::unarchiveEntry(entry.archived);
        entry.undecoded = false;
        // A dictionary is kept as its JSON text where it has one, as an
        // answer's object is: read by whoever needs it, as an answer is.
        if (asText && value.typeId() == QMetaType::QVariantMap) {
            if (std::optional<QByteArray> text = KeyedArchive::jsonObjectText(value.toMap())) {
                entry.value = QVariant::fromValue(JsonObjectText{*std::move(text)});
                entry.json = true;
                return;
            }
        }
        entry.value = std::move(value);
        entry.json = false;
        return;
    }
    if (entry.json && !asText) {
        // The same value in the form the file gives back.
        entry.value = KeyedArchive::readBackForm(entry.value).value_or(QVariant());
        entry.json = false;
    }
}

void KeyedArchiveStore::prepareFileEntries()
{
    std::unique_lock lock(m_mutex);
    if (!m_entries)
        return;
    QStringList keys;
    for (auto it = m_entries->cbegin(); it != m_entries->cend(); ++it) {
        if (it->undecoded)
            keys.append(it.key());
    }
    for (const QString &key : std::as_const(keys))
        (void)readyEntry(lock, key, true);
}

void KeyedArchiveStore::applyEarlyChanges()
{
    // A write is due only if one of the changes would have written the file.
    bool writes = false;
    for (Change &change : m_early) {
        if (change.remove) {
            if (m_entries) {
                m_entries->remove(change.key);
                writes = true;
            }
        } else {
            if (!m_entries)
                m_entries.emplace();
            m_entries->insert(change.key, std::move(change.entry));
            writes = true;
        }
    }
    m_early.clear();
    m_writeDue = writes;
}

void KeyedArchiveStore::scheduleWrite()
{
    m_writeDue = true;
    KeyedArchiveWriter::shared().enqueue(this);
}

bool KeyedArchiveStore::hasDictionary()
{
    ensureLoaded();
    std::lock_guard lock(m_mutex);
    return m_entries.has_value();
}

QVariant KeyedArchiveStore::value(const QString &key)
{
    ensureLoaded();
    std::unique_lock lock(m_mutex);
    const Entry *entry = readyEntry(lock, key, false);
    return entry ? entry->value : QVariant();
}

std::optional<JsonObjectText> KeyedArchiveStore::jsonObjectText(const QString &key)
{
    ensureLoaded();
    std::unique_lock lock(m_mutex);
    const Entry *entry = readyEntry(lock, key, true);
    if (!entry || !entry->json || entry->value.metaType() != QMetaType::fromType<JsonObjectText>())
        return std::nullopt;
    return entry->value.value<JsonObjectText>();
}

void KeyedArchiveStore::setValue(const QString &key, const QVariant &value)
{
    std::optional<Entry> entry = makeEntry(key, value);
    if (!entry)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_loaded) {
        m_early.append(Change{key, *std::move(entry), false});
        scheduleWrite();
        return;
    }
    if (!m_entries)
        m_entries.emplace();
    m_entries->insert(key, *std::move(entry));
    scheduleWrite();
}

void KeyedArchiveStore::removeValue(const QString &key)
{
    std::lock_guard lock(m_mutex);
    if (!m_loaded) {
        m_early.append(Change{key, Entry{}, true});
        scheduleWrite();
        return;
    }
    if (!m_entries)
        return;
    m_entries->remove(key);
    scheduleWrite();
}

void KeyedArchiveStore::replace(const QVariantMap &dictionary)
{
    Entries entries;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        // A value that cannot be archived is left out alone.
        if (std::optional<Entry> entry = makeEntry(it.key(), it.value()))
            entries.insert(it.key(), *std::move(entry));
    }
    std::lock_guard lock(m_mutex);
    m_loaded = true;
    m_early.clear();
    m_entries = std::move(entries);
    scheduleWrite();
    // A read waiting for the file needs it no more.
    m_loadEnded.notify_all();
}

void KeyedArchiveStore::preload()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_loaded)
            return;
    }
    KeyedArchiveWriter::shared().enqueue(this);
}

void KeyedArchiveStore::markWriteDue()
{
    std::lock_guard lock(m_mutex);
    m_writeDue = true;
}

std::optional<KeyedArchiveStore::Snapshot> KeyedArchiveStore::takeSnapshot()
{
    std::lock_guard lock(m_mutex);
    if (!m_writeDue || !m_entries)
        return std::nullopt;
    m_writeDue = false;
    return Snapshot{m_path, *m_entries};
}

bool KeyedArchiveStore::flush()
{
    return KeyedArchiveWriter::shared().flush();
}

bool KeyedArchiveStore::finish()
{
    KeyedArchiveWriter *writer = KeyedArchiveWriter::existing();
    return !writer || writer->finishForGood();
}

void KeyedArchiveStore::setLoadObserverForTesting(void (*observer)(LoadStep step, const QString &path))
{
    loadObserver.store(observer);
}
