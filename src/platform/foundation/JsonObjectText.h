#pragma once

#include <QByteArray>
#include <QMetaType>

// The JSON text of one object, valid as it stands, kept as text until it
// is needed as values: a store (KeyedArchiveStore, KeyedArchive) takes it
// as it takes a QJsonObject, and reads it when it writes the file or is
// read, not when it is given.
struct JsonObjectText
{
    QByteArray text;
};

Q_DECLARE_METATYPE(JsonObjectText)
