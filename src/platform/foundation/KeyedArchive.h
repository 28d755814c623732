#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A dictionary archived to bytes and files. The round trip is exact for
// text, bool, integers (as qint64), doubles, null, and nested
// dictionaries and lists of these; JSON objects, arrays and values are
// stored as the dictionaries, lists and values they hold, and so is the
// text of a JSON object (JsonObjectText).
//
// Format: "ZKAR" magic, a version byte, then one tagged value tree,
// big-endian; texts in UTF-8, a UTF-16 unit that is a surrogate on its own
// (JSON text may hold one) as the three bytes of its code point. Anything
// else (missing, truncated, trailing bytes, unknown tags) does not decode.
class KeyedArchive
{
public:
    // Levels of nesting an archive takes: the root dictionary is level 0,
    // its entries' values level 1. Anything deeper cannot be archived.
    static constexpr int maxDepth = 64;

    [[nodiscard]] static QByteArray archivedData(const QVariantMap &root);
    [[nodiscard]] static std::optional<QVariantMap> unarchive(const QByteArray &data);

    // A dictionary archived entry by entry, so that an entry that did not
    // change need not be encoded again: archivedEntry() encodes one key and
    // its value ("" when the value cannot be archived), and
    // archivedData(entries) puts the entries together, given in key order,
    // into the same bytes as archivedData() of the whole dictionary.
    [[nodiscard]] static QByteArray archivedEntry(const QString &key, const QVariant &value);
    [[nodiscard]] static QByteArray archivedData(const QList<QByteArray> &entries);

    // An archived dictionary taken apart into its entries, in the archive's
    // order, each as archivedEntry() gives it, without decoding their values
    // (which are checked all the same) or copying them: nullopt when the
    // data does not decode, as unarchive(). Keys read as unarchive() reads
    // them; of two entries whose keys read alike, it keeps the later.
    struct ArchivedEntry
    {
        QString key;
        // A part of data (QByteArray::fromRawData), kept by data.
        QByteArray bytes;
        QByteArray data;
    };
    [[nodiscard]] static std::optional<QList<ArchivedEntry>> archivedEntries(const QByteArray &data);
    // The same for a file; nullopt when it is missing or does not decode.
    [[nodiscard]] static std::optional<QList<ArchivedEntry>> archivedEntriesWithFile(const QString &path);
    // The value of an entry as archivedEntry() gives it; invalid when the
    // entry does not decode.
    [[nodiscard]] static QVariant unarchiveEntry(const QByteArray &entry);

    // Atomic replacement (AtomicFile: a new file beside it, renamed over it),
    // file mode 0600; true once the file and its name are on disk (its folder synced). false when not written; then
    // error, if given, says why, and nothing is logged. A write past the
    // process's file-size limit is a failed write, as on a full disk.
    static bool archiveRootObject(const QVariantMap &root, const QString &path, QString *error = nullptr);
    // The same for bytes already archived.
    static bool writeArchive(const QByteArray &data, const QString &path, QString *error = nullptr);
    // Removes the new files that writes to path left when the process ended
    // half-way through one, and nothing else (AtomicFile). Only while no
    // write to path is under way.
    static void removeUnfinishedWrites(const QString &path);
    // nullopt when the file is missing or does not decode.
    [[nodiscard]] static std::optional<QVariantMap> unarchiveObjectWithFile(const QString &path);

    // Whether value can be archived exactly (see above).
    [[nodiscard]] static bool isArchivable(const QVariant &value);
    // The same for a JSON object or array, or the text of an object
    // (JsonObjectText), as the value of a dictionary entry, found without
    // converting it: only its depth can keep it out.
    [[nodiscard]] static bool isArchivableJson(const QVariant &json);
    // value as it reads back from an archive (integers as qint64, floats as
    // double, JSON and string lists as dictionaries and lists), or nullopt
    // when it cannot be archived.
    [[nodiscard]] static std::optional<QVariant> readBackForm(const QVariant &value);
    // The JSON text of a dictionary read back from an archive, whose read-back
    // form is that dictionary again; nullopt when it has none: a double with
    // an integral value (the text would read back as an integer), or one that
    // is not finite.
    [[nodiscard]] static std::optional<QByteArray> jsonObjectText(const QVariantMap &dictionary);
};
