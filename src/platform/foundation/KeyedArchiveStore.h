#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/foundation/JsonObjectText.h"

// The dictionary of one archive file (KeyedArchive), kept in memory for the
// life of the process and written back to the file in the background.
//
// Reads and changes work on the copy in memory, from any thread, and see
// the latest change at once. The file is read once: on first use, or ahead
// of it on the writer's thread after preload(); a use while it is being read
// waits for that read. A change made before the file is read is kept aside
// and applied to what the file held. The file's values are decoded each on
// the first use of its key, or ahead of it on the writer's thread, and never
// under the store's lock: a read of a small entry never waits for a large
// one to be decoded.
//
// Every change schedules a write. One background thread writes; changes
// that pile up while it is busy go out together as one write of the latest
// dictionary, and files are written in the order they changed. Each write
// replaces the file atomically (renamed over it, mode 0600), so the file
// always holds one whole dictionary that was current at some moment, never an
// older one after a newer one. Before a store's first write or read ahead,
// the copies that an earlier run, killed in the middle of a write, left
// beside its file are removed. An entry whose value did not change since
// the last write is not encoded again. flush() waits for what was changed
// so far, until it is on disk; it runs by itself when the application quits
// and when the process exits.
//
// A write that fails (a full disk, the file-size limit) leaves the file as
// it was and keeps the changes in memory; the store says why once, in the
// system's words, and tries again after a pause that grows to a minute, and
// whenever flush() runs, which tells whether everything is on disk.
//
// Values read back as they would from the file (KeyedArchive::readBackForm).
// A change whose value cannot be archived (a type the archive does not hold,
// or nested deeper than it takes) is refused as it is made, with a warning:
// its entry keeps what it held, and the rest of the file is written as ever.
// JSON objects and arrays, and the text of a JSON object (JsonObjectText),
// are kept as given and converted on first read, so keeping a large answer
// costs the caller little more than a look at its depth (none for a text
// whose reader said how deep it goes). A dictionary read from the file is
// kept as its JSON text when it has one that reads back as itself, so a
// kept answer reads the same way before and after a start.
class KeyedArchiveStore
{
public:
    // The store of the file at path: one per path, for the whole process.
    [[nodiscard]] static KeyedArchiveStore &at(const QString &path);

    [[nodiscard]] QString path() const { return m_path; }

    // Whether the store holds a dictionary: false while the file is missing
    // or does not decode and nothing has been stored since.
    [[nodiscard]] bool hasDictionary();
    // The value under key; invalid when absent.
    [[nodiscard]] QVariant value(const QString &key);
    // The JSON text of the object under key, while the store keeps it as
    // text (as it was given, or a dictionary of the file that has one) and
    // nothing has read it as a value; nullopt otherwise. Nothing is parsed.
    [[nodiscard]] std::optional<JsonObjectText> jsonObjectText(const QString &key);
    // Sets key to value; a store without a dictionary starts one holding
    // this entry alone. An invalid value is refused.
    void setValue(const QString &key, const QVariant &value);
    // Removes key, and writes the dictionary back even when the key was not
    // there. A store without a dictionary is left alone: no file is made.
    void removeValue(const QString &key);
    // Replaces the whole dictionary, whatever the file holds; values that
    // cannot be archived are left out.
    void replace(const QVariantMap &dictionary);

    // Reads the file on the writer's thread now, so the first use finds it read.
    void preload();

    // Blocks until every change made so far, to any store, is written or
    // its write has failed; a store whose earlier write failed is tried
    // once more. false when some store's file does not hold its latest
    // dictionary.
    static bool flush();
    // The last writes of this process, at its quit: as flush(), but a disk
    // that does not answer holds it up for 3 s at most; then nothing more
    // is written, so that another process may take the files (a change
    // made later is lost, and said to be as the process ends). false while
    // a write the disk held up is still under way: it may yet land.
    static bool finish();

    // For tests: told, on the thread concerned, as a thread starts to read a
    // store's file and as one starts to wait for another's read of it.
    enum class LoadStep { Reading, Waiting };
    static void setLoadObserverForTesting(void (*observer)(LoadStep step, const QString &path));

private:
    friend class KeyedArchiveWriter;

    struct Entry
    {
        QVariant value;
        quint64 version = 0;
        // A JSON object or array as given, not yet in its read-back form.
        bool json = false;
        // The entry's bytes in the file (KeyedArchive::archivedEntry), while
        // it holds what the file held: a part of file, which keeps them.
        QByteArray archived = {};
        QByteArray file = {};
        // The value is still to be decoded from archived.
        bool undecoded = false;
    };
    using Entries = QMap<QString, Entry>;

    // A change made before the file was read.
    struct Change
    {
        QString key;
        Entry entry;
        bool remove = false;
    };

    // What the writer writes: the entries as they were at one moment.
    struct Snapshot
    {
        QString path;
        Entries entries;
    };

    explicit KeyedArchiveStore(const QString &path);
    Q_DISABLE_COPY_MOVE(KeyedArchiveStore)

    // Reads the file unless it was read, or waits for the read under way;
    // the lock is not held while reading.
    void ensureLoaded();
    // Under the lock that lock holds: the entry under key as a read needs it
    // (asText: a dictionary of the file as its JSON text where it has one;
    // else every value in its read-back form), made so with the lock let go;
    // nullptr when there is none.
    Entry *readyEntry(std::unique_lock<std::mutex> &lock, const QString &key, bool asText);
    static void makeReady(Entry &entry, bool asText);
    // For the writer, once the file is read: every value of the file made
    // ready ahead of its first read, a dictionary as its JSON text.
    void prepareFileEntries();
    // Under the lock, with the file's dictionary: the changes kept aside.
    void applyEarlyChanges();
    // Under the lock.
    void scheduleWrite();
    [[nodiscard]] static std::optional<Entry> makeEntry(const QString &key, const QVariant &value);
    [[nodiscard]] static std::optional<Entry> makeJsonEntry(const QString &key, const QVariant &json);
    // For the writer: the dictionary to write, if a write is due.
    [[nodiscard]] std::optional<Snapshot> takeSnapshot();
    // For the writer: the snapshot taken did not reach the file.
    void markWriteDue();

    const QString m_path;
    std::mutex m_mutex;
    bool m_loaded = false;
    bool m_loading = false;
    std::condition_variable m_loadEnded;
    std::optional<Entries> m_entries;
    QList<Change> m_early;
    bool m_writeDue = false;
};
