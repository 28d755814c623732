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
    // At most this many levels of nesting, the object itself the first, as
    // its reader found; 0 when not known, and the store looks for itself.
    int levels = 0;
};

Q_DECLARE_METATYPE(JsonObjectText)
