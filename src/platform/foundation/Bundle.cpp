/*
 * Loads the bundled Info dictionary and merges every localisation table under ":/l10n" once, when
 * main() first builds the single Bundle; all later lookups read those in-memory copies. A table
 * that is missing or not a JSON object adds no strings.
 */
#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBundle, "zuvel.platform.bundle")

namespace {

QJsonObject readJsonObject(const QString &path, bool *ok)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    if (!*ok)
        qCWarning(lcBundle) << "not a JSON object:" << path << error.errorString();
    // When the JSON parses but is not an object (an array, say), this returns an empty object, and
    // ok is already false.
    return doc.object();
}

} // namespace

Bundle &Bundle::main()
{
    static Bundle bundle;
    return bundle;
}

Bundle::Bundle()
{
    m_info = readJsonObject(QStringLiteral(":/Info.json"), &m_hasInfo);

    const QDir tables(QStringLiteral(":/l10n"));
    // The tables are sorted by name, so when two tables give one key different texts, the file
    // later in that order wins after the warning; for example, b.json wins over a.json.
    const QStringList files = tables.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        bool ok = false;
        const QJsonObject table = readJsonObject(tables.filePath(name), &ok);
        for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
            if (m_strings.contains(it.key()) && m_strings.value(it.key()) != it.value().toString())
                qCWarning(lcBundle) << "localisation key defined twice with different texts:" << it.key();
            m_strings.insert(it.key(), it.value().toString());
        }
    }
}

QJsonObject Bundle::infoDictionary() const
{
    return m_info;
}

bool Bundle::hasInfoDictionary() const
{
    return m_hasInfo;
}

QString Bundle::localizedString(const QString &key) const
{
    return m_strings.value(key, key);
}

QString Bundle::pathForResource(const QString &name, const QString &type) const
{
    QString path = QStringLiteral(":/") + name;
    if (!type.isEmpty())
        path += u'.' + type;
    return QFile::exists(path) ? path : QString();
}

QString localized(const QString &key)
{
    return Bundle::main().localizedString(key);
}
