#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A dictionary archived to bytes and files. The round trip is exact for
// text, bool, integers (as qint64), doubles, null, and nested
// dictionaries and lists of these; JSON objects, arrays and values are
// stored as the dictionaries, lists and values they hold.
//
// Format: "ZKAR" magic, a version byte, then one tagged value tree,
// big-endian. Anything else (missing, truncated, trailing bytes, unknown
// tags) does not decode.
class KeyedArchive
{
public:
    [[nodiscard]] static QByteArray archivedData(const QVariantMap &root);
    [[nodiscard]] static std::optional<QVariantMap> unarchive(const QByteArray &data);

    // Atomic replacement (QSaveFile), file mode 0600. false when not written.
    static bool archiveRootObject(const QVariantMap &root, const QString &path);
    // nullopt when the file is missing or does not decode.
    [[nodiscard]] static std::optional<QVariantMap> unarchiveObjectWithFile(const QString &path);

    // Whether value can be archived exactly (see above).
    [[nodiscard]] static bool isArchivable(const QVariant &value);
};
