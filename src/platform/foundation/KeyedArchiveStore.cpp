#include "platform/foundation/KeyedArchiveStore.h"

#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>

Q_LOGGING_CATEGORY(lcArchiveStore, "zuvel.platform.archive")

namespace {

quint64 nextVersion()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

} // namespace

// The one thread that reads ahead and writes every store's file.
class KeyedArchiveWriter
{
public:
    static KeyedArchiveWriter &shared()
    {
        static KeyedArchiveWriter writer;
        return writer;
    }

    // Queues store unless it is already waiting; a store waits at most once.
    void enqueue(KeyedArchiveStore *store)
    {
        std::lock_guard lock(m_mutex);
        if (m_queued.contains(store))
            return;
        m_queued.insert(store);
        m_queue.push_back(store);
        m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    }

private:
    struct Encoded
    {
        quint64 version = 0;
        QByteArray bytes;
    };

    KeyedArchiveWriter()
    {
        m_thread = std::thread([this] { run(); });
        // Nothing changed before the application quits or goes away is lost;
        // the destructor covers a process without one.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { KeyedArchiveStore::flush(); });
        qAddPostRoutine([] { KeyedArchiveStore::flush(); });
    }

    ~KeyedArchiveWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_wake.notify_one();
        }
        m_thread.join();
    }

    Q_DISABLE_COPY_MOVE(KeyedArchiveWriter)

    void run()
    {
        for (;;) {
            KeyedArchiveStore *store = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // Stopping still writes what is queued.
                if (m_queue.empty())
                    return;
                store = m_queue.front();
                m_queue.pop_front();
                m_queued.remove(store);
                m_busy = true;
            }
            write(*store);
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
                if (m_queue.empty())
                    m_idle.notify_all();
            }
        }
    }

    void write(KeyedArchiveStore &store)
    {
        store.ensureLoaded();
        const std::optional<KeyedArchiveStore::Snapshot> snapshot = store.takeSnapshot();
        if (!snapshot)
            return;

        // Entries are encoded again only when their value changed: keeping
        // one order list does not encode the other once more.
        QHash<QString, Encoded> &cache = m_encoded[snapshot->path];
        QHash<QString, Encoded> encoded;
        QList<QByteArray> parts;
        parts.reserve(snapshot->entries.size());
        for (auto it = snapshot->entries.constBegin(); it != snapshot->entries.constEnd(); ++it) {
            const auto known = cache.constFind(it.key());
            QByteArray bytes = known != cache.constEnd() && known->version == it->version
                ? known->bytes
                : KeyedArchive::archivedEntry(it.key(), it->value);
            if (bytes.isEmpty()) {
                qCWarning(lcArchiveStore) << "not written: the value under" << it.key() << "cannot be archived";
                return;
            }
            parts.append(bytes);
            encoded.insert(it.key(), Encoded{it->version, std::move(bytes)});
        }
        cache = std::move(encoded);
        KeyedArchive::writeArchive(KeyedArchive::archivedData(parts), snapshot->path);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<KeyedArchiveStore *> m_queue;
    QSet<KeyedArchiveStore *> m_queued;
    bool m_busy = false;
    bool m_stop = false;
    // Only the writer's thread touches this.
    QHash<QString, QHash<QString, Encoded>> m_encoded;
    std::thread m_thread;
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

std::optional<KeyedArchiveStore::Entry> KeyedArchiveStore::makeEntry(const QString &key, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return std::nullopt;
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray:
        return Entry{value, nextVersion(), true};
    default:
        if (value.metaType() == QMetaType::fromType<JsonObjectText>())
            return Entry{value, nextVersion(), true};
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
    {
        std::lock_guard lock(m_mutex);
        if (m_loaded)
            return;
    }
    // Nothing of ours writes the file before it is read, so reading it
    // without the lock sees what an earlier run left.
    const std::optional<QVariantMap> file = KeyedArchive::unarchiveObjectWithFile(m_path);
    std::lock_guard lock(m_mutex);
    if (m_loaded)
        return;
    m_loaded = true;
    if (file) {
        Entries entries;
        for (auto it = file->constBegin(); it != file->constEnd(); ++it)
            entries.insert(it.key(), Entry{it.value(), nextVersion(), false});
        m_entries = std::move(entries);
    }
    applyEarlyChanges();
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
    std::lock_guard lock(m_mutex);
    if (!m_entries)
        return {};
    const auto it = m_entries->find(key);
    if (it == m_entries->end())
        return {};
    if (it->json) {
        // The same value in the form the file gives back; the version stays,
        // as its archived bytes are the same.
        it->value = KeyedArchive::readBackForm(it->value).value_or(QVariant());
        it->json = false;
    }
    return it->value;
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
        std::optional<Entry> entry = makeEntry(it.key(), it.value());
        if (!entry)
            return;
        entries.insert(it.key(), *std::move(entry));
    }
    std::lock_guard lock(m_mutex);
    m_loaded = true;
    m_early.clear();
    m_entries = std::move(entries);
    scheduleWrite();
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

std::optional<KeyedArchiveStore::Snapshot> KeyedArchiveStore::takeSnapshot()
{
    std::lock_guard lock(m_mutex);
    if (!m_writeDue || !m_entries)
        return std::nullopt;
    m_writeDue = false;
    return Snapshot{m_path, *m_entries};
}

void KeyedArchiveStore::flush()
{
    KeyedArchiveWriter::shared().flush();
}
