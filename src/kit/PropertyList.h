#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Reads XML property lists (the theme lists): dict, array, string, integer,
// real, true/false. The root must be a dict.
class PropertyList
{
public:
    [[nodiscard]] static std::optional<QVariantMap> readDictionary(const QString &path);
    [[nodiscard]] static std::optional<QVariantMap> parseDictionary(const QByteArray &xml);
};
