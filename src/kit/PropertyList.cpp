/*
 * Parses an XML property list with a streaming reader. The root must be a dict, and it may sit
 * inside a plist element. readDict and readValue call each other to handle nested dicts and
 * arrays, and any malformed pair or XML error makes the whole parse return nullopt.
 */
#include "kit/PropertyList.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Declared here first because readDict and readValue call each other.
std::optional<QVariant> readValue(QXmlStreamReader &xml);

std::optional<QVariantMap> readDict(QXmlStreamReader &xml)
{
    QVariantMap map;
    QString key;
    bool haveKey = false;
    // readNextStartElement returns false at the dict's end tag, which ends the loop.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
            haveKey = true;
            continue;
        }
        // A value with no key before it fails the whole list.
        if (!haveKey)
            return std::nullopt;
        auto value = readValue(xml);
        if (!value)
            return std::nullopt;
        map.insert(key, *value);
        haveKey = false;
    }
    if (xml.hasError())
        return std::nullopt;
    return map;
}

std::optional<QVariant> readValue(QXmlStreamReader &xml)
{
    const auto name = xml.name();
    if (name == QLatin1String("string"))
        return QVariant(xml.readElementText());
    if (name == QLatin1String("integer"))
        return QVariant(xml.readElementText().toLongLong());
    if (name == QLatin1String("real"))
        return QVariant(xml.readElementText().toDouble());
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        // true and false are empty elements, so skipping moves the reader past their end tag.
        xml.skipCurrentElement();
        return QVariant(value);
    }
    if (name == QLatin1String("dict")) {
        auto dict = readDict(xml);
        if (!dict)
            return std::nullopt;
        return QVariant(*dict);
    }
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            auto value = readValue(xml);
            if (!value)
                return std::nullopt;
            list.append(*value);
        }
        return QVariant(list);
    }
    // Other types, such as date or data, are skipped and stored as an invalid QVariant, so their
    // key still appears in the map.
    xml.skipCurrentElement();
    return QVariant();
}

} // namespace

std::optional<QVariantMap> PropertyList::parseDictionary(const QByteArray &data)
{
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement())
        return std::nullopt;
    if (xml.name() == QLatin1String("plist")) {
        if (!xml.readNextStartElement())
            return std::nullopt;
    }
    if (xml.name() != QLatin1String("dict"))
        return std::nullopt;
    return readDict(xml);
}

std::optional<QVariantMap> PropertyList::readDictionary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseDictionary(file.readAll());
}
