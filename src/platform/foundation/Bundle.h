#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// The application bundle: the Info dictionary and the localised-string table,
// both compiled into the binary as Qt resources.
//
// Resources:
//   ":/Info.json"     the Info dictionary (a JSON object)
//   ":/l10n/*.json"   localised-string tables, one JSON object of key -> text
//                     per owning library; all are merged at first use.
class Bundle
{
public:
    static Bundle &main();

    // The Info dictionary; empty when the resource is missing or not an object.
    [[nodiscard]] QJsonObject infoDictionary() const;
    [[nodiscard]] bool hasInfoDictionary() const;

    // The localised text for key, or key itself when the table has no entry.
    [[nodiscard]] QString localizedString(const QString &key) const;

    // Path of a bundled resource (":/…"), or an empty string when it is absent.
    [[nodiscard]] QString pathForResource(const QString &name, const QString &type) const;

private:
    Bundle();
    Q_DISABLE_COPY_MOVE(Bundle)

    QJsonObject m_info;
    bool m_hasInfo = false;
    QHash<QString, QString> m_strings;
};

// NSLocalizedString-like lookup on the main bundle: key when missing.
[[nodiscard]] QString localized(const QString &key);
