/*
 * Turns a dictionary of values into a binary archive and back: four magic bytes and a version
 * byte, then tagged values (null, bool, 64-bit integer, double, length-prefixed UTF-8 text, list,
 * map) written through QDataStream and nested at most maxDepth levels. Writers and readers recurse
 * with a depth count, the root map at level 0 and its entries' values at level 1, and one value
 * the format cannot hold fails the whole write. An archive can also be split into per-entry byte
 * slices without decoding values, and such slices joined again. Values can be put into the form
 * they read back in, and that form written as JSON text. Files reach the disk through AtomicFile.
 */
#include "platform/foundation/KeyedArchive.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/JsonTextDocument.h"
#include "platform/foundation/Utf8.h"

#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QLoggingCategory>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcArchive, "zuvel.platform.archive")

namespace {

// Every archive begins with these four bytes and then kVersion; unarchive and archivedEntries
// reject data whose opening bytes differ.
constexpr char kMagic[4] = {'Z', 'K', 'A', 'R'};
constexpr quint8 kVersion = 1;
constexpr int kMaxDepth = KeyedArchive::maxDepth;

// One byte before each value says which kind follows; these numbers are part of the file format,
// so an existing tag must keep its value for files already written to read.
enum Tag : quint8 { Null = 0, Bool = 1, Integer = 2, Double = 3, Text = 4, List = 5, Map = 6 };

// The QJsonObject a JSON object text holds, as Qt's parser reads it;
// invalid when it holds none.
QVariant jsonObjectOf(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? QVariant(document.object()) : QVariant();
}

// A JSON object text read by the mapper's own reader, which reads it to
// the values Qt's parser does several times faster and is walked without
// making objects of it; null when the reader leaves it to Qt's parser.
std::unique_ptr<JsonTextDocument> readJsonObject(const QByteArray &text)
{
    // A text that does not parse and one whose root is not an object both give null, and the
    // callers then fall back to jsonObjectOf.
    auto document = std::make_unique<JsonTextDocument>();
    if (!document->parse(text) || document->node(document->root()).kind != JsonTextDocument::Object)
        return nullptr;
    return document;
}

// The text of an archived text's bytes. Keys and values alike are read by
// this one function, a key taken apart from its file (archivedEntries) as
// much as one read with the whole dictionary: an entry is known by its key,
// which must read the same whichever way the file is read.
QString textOf(QByteArrayView utf8)
{
    return Utf8::textWithSurrogates(utf8);
}

// Texts are UTF-8 with a 32-bit length; a length beyond the remaining bytes
// fails before anything is allocated. A UTF-16 unit that is a surrogate on
// its own, which JSON text may hold and UTF-8 has not, is kept as the three
// bytes of its code point (see Utf8); no other text is written otherwise
// than as UTF-8, so files already written read as before.
void writeText(QDataStream &out, const QString &text)
{
    const QByteArray utf8 = Utf8::bytesWithSurrogates(text);
    out << quint32(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
}

bool readText(QDataStream &in, QString &text)
{
    quint32 size = 0;
    in >> size;
    // The length is checked against the bytes the device still has before the buffer is made, so a
    // length of four billion in a 100-byte file fails here instead of allocating.
    if (in.status() != QDataStream::Ok || qint64(size) > in.device()->bytesAvailable())
        return false;
    QByteArray utf8(qsizetype(size), Qt::Uninitialized);
    if (in.readRawData(utf8.data(), int(size)) != int(size))
        return false;
    text = textOf(utf8);
    return true;
}

bool writeValue(QDataStream &out, const QVariant &value, int depth);

bool writeMap(QDataStream &out, const QVariantMap &map, int depth)
{
    // The count goes first, then each key and its value; a key is not counted as a level, only its
    // value at depth + 1. QVariantMap walks in key order, so equal maps give equal bytes.
    out << quint8(Map) << quint32(map.size());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        writeText(out, it.key());
        if (!writeValue(out, it.value(), depth + 1))
            return false;
    }
    return true;
}

bool writeList(QDataStream &out, const QVariantList &list, int depth)
{
    out << quint8(List) << quint32(list.size());
    for (const QVariant &element : list) {
        if (!writeValue(out, element, depth + 1))
            return false;
    }
    return true;
}

// A node of a JSON text as its dictionary, list or value would be written,
// made as QJsonObject::toVariantMap makes them from Qt's parse of the text.
bool writeJsonNode(QDataStream &out, const JsonTextDocument &document, quint32 index, int depth)
{
    // Kept in step with writeValue: each node must give the bytes that converting the text to a
    // QVariantMap and archiving it would, so both paths make one file format.
    if (depth > kMaxDepth)
        return false;
    const JsonTextDocument::Node &n = document.node(index);
    switch (n.kind) {
    case JsonTextDocument::Null:
        out << quint8(Null);
        return true;
    case JsonTextDocument::Bool:
        out << quint8(Bool) << bool(n.boolean);
        return true;
    case JsonTextDocument::Integer:
        out << quint8(Integer) << qint64(n.integer);
        return true;
    case JsonTextDocument::Double:
        out << quint8(Double) << n.number;
        return true;
    case JsonTextDocument::String:
        out << quint8(Text);
        // Without a lone surrogate the node's text bytes go out as they are behind their 32-bit
        // length, the layout writeText gives; with one, the text goes through writeText so the
        // surrogate is kept as Utf8 keeps it.
        if (n.surrogates) {
            writeText(out, document.text(n)); // written as a QString is
        } else {
            out << quint32(n.size);
            out.writeRawData(document.textData(n), int(n.size));
        }
        return true;
    case JsonTextDocument::Array:
        out << quint8(List) << quint32(n.size);
        for (quint32 i = 0; i < n.size; ++i) {
            if (!writeJsonNode(out, document, document.element(n, i), depth + 1))
                return false;
        }
        return true;
    case JsonTextDocument::Object: {
        // The Map header counts what membersByKey returns, so the count written matches the
        // entries that follow.
        const auto members = document.membersByKey(index);
        out << quint8(Map) << quint32(members.size());
        for (const auto &[key, value] : members) {
            writeText(out, key);
            if (!writeJsonNode(out, document, value, depth + 1))
                return false;
        }
        return true;
    }
    }
    return false;
}

bool writeValue(QDataStream &out, const QVariant &value, int depth)
{
    // A list or map at depth maxDepth still passes, but each value inside it is at maxDepth + 1
    // and fails, which fails every level above it.
    if (depth > kMaxDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out << quint8(Null);
        return true;
    case QMetaType::Bool:
        out << quint8(Bool) << value.toBool();
        return true;
    // Every signed or small integer type is widened to one 8-byte Integer, so an int 5 and a
    // qlonglong 5 archive alike and both read back as qlonglong.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out << quint8(Integer) << value.toLongLong();
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Unsigned values are kept only when they fit in qint64: 2^63 - 1 passes, while 2^63 fails
        // the whole write rather than turning negative.
        bool ok = false;
        const qint64 v = value.toLongLong(&ok);
        if (!ok || value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return false;
        out << quint8(Integer) << v;
        return true;
    }
    // A float is widened, so 1.5f is stored as the 8-byte double 1.5 and reads back as a double.
    case QMetaType::Float:
    case QMetaType::Double:
        out << quint8(Double) << value.toDouble();
        return true;
    case QMetaType::QString:
        out << quint8(Text);
        writeText(out, value.toString());
        return true;
    case QMetaType::QVariantMap:
        return writeMap(out, value.toMap(), depth);
    case QMetaType::QVariantList:
        return writeList(out, value.toList(), depth);
    case QMetaType::QStringList:
        // A QStringList is archived as a list of texts and so reads back as a QVariantList, not a
        // QStringList.
        return writeList(out, QVariant(value.toStringList()).toList(), depth);
    case QMetaType::QJsonObject:
        return writeMap(out, value.toJsonObject().toVariantMap(), depth);
    case QMetaType::QJsonArray:
        return writeList(out, value.toJsonArray().toVariantList(), depth);
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        // An undefined QJsonValue has no archived form; any other JSON value goes through its
        // QVariant and is written at this same depth.
        if (json.isUndefined())
            return false;
        return writeValue(out, json.toVariant(), depth);
    }
    default:
        // The text of a JSON object is written straight from the mapper's parse when that
        // succeeds, with no QVariantMap made; otherwise Qt's parser reads it, and text that holds
        // no object fails.
        if (value.metaType() == QMetaType::fromType<JsonObjectText>()) {
            const QByteArray &text = static_cast<const JsonObjectText *>(value.constData())->text;
            if (const std::unique_ptr<JsonTextDocument> document = readJsonObject(text))
                return writeJsonNode(out, *document, document->root(), depth);
            const QVariant object = jsonObjectOf(text);
            if (!object.isValid())
                return false;
            return writeValue(out, object, depth);
        }
        return false;
    }
}

bool readValue(QDataStream &in, QVariant &value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    quint8 tag = 0;
    in >> tag;
    if (in.status() != QDataStream::Ok)
        return false;
    // An unknown tag, a tag from another format among them, fails the read.
    switch (tag) {
    case Null:
        // Null returns at once as it has no payload; the other cases break so the one status check
        // at the end catches a stream that ran out inside a value.
        value = QVariant::fromValue(nullptr);
        return true;
    case Bool: {
        bool b = false;
        in >> b;
        value = b;
        break;
    }
    case Integer: {
        qint64 i = 0;
        in >> i;
        value = i;
        break;
    }
    case Double: {
        double d = 0;
        in >> d;
        value = d;
        break;
    }
    case Text: {
        QString s;
        if (!readText(in, s))
            return false;
        value = s;
        break;
    }
    case List: {
        quint32 count = 0;
        in >> count;
        QVariantList list;
        // Nothing is reserved from the count, so a count that claims more than the data holds only
        // loops until an element cannot be read, and that read fails.
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QVariant element;
            if (!readValue(in, element, depth + 1))
                return false;
            list.append(element);
        }
        value = list;
        break;
    }
    case Map: {
        quint32 count = 0;
        in >> count;
        QVariantMap map;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString key;
            QVariant element;
            if (!readText(in, key) || !readValue(in, element, depth + 1))
                return false;
            // A key met twice keeps the later value, as QVariantMap::insert replaces.
            map.insert(key, element);
        }
        value = map;
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

// Archived bytes looked at as readValue() reads them, without making
// values: each step moves p past what it looked at, false where readValue()
// would fail.
bool skipBytes(const char *&p, const char *end, qint64 size)
{
    // The size is compared with the bytes left, so a length beyond the data fails without moving
    // p.
    if (end - p < size)
        return false;
    p += size;
    return true;
}

bool skipSize(const char *&p, const char *end, quint32 &size)
{
    if (end - p < 4)
        return false;
    // QDataStream writes its counts big-endian by default, so the 32-bit size is read the same way
    // here.
    size = qFromBigEndian<quint32>(p);
    p += 4;
    return true;
}

bool skipText(const char *&p, const char *end)
{
    quint32 size = 0;
    return skipSize(p, end, size) && skipBytes(p, end, size);
}

bool skipValue(const char *&p, const char *end, int depth)
{
    if (depth > kMaxDepth || p == end)
        return false;
    // Payload sizes follow what QDataStream writes: a bool takes 1 byte, an integer or double 8, a
    // text 4 plus its length.
    const auto tag = quint8(*p++);
    quint32 count = 0;
    switch (tag) {
    case Null:
        return true;
    case Bool:
        return skipBytes(p, end, 1);
    case Integer:
    case Double:
        return skipBytes(p, end, 8);
    case Text:
        return skipText(p, end);
    case List:
        if (!skipSize(p, end, count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!skipValue(p, end, depth + 1))
                return false;
        }
        return true;
    case Map:
        if (!skipSize(p, end, count))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            if (!skipText(p, end) || !skipValue(p, end, depth + 1))
                return false;
        }
        return true;
    default:
        return false;
    }
}

// The same node in its read-back form.
std::optional<QVariant> readBackJsonNode(const JsonTextDocument &document, quint32 index, int depth)
{
    // Gives what the archive would read back for this node without writing bytes: integers as
    // qint64, other numbers as double, texts as QString, containers as QVariantList and
    // QVariantMap.
    if (depth > kMaxDepth)
        return std::nullopt;
    const JsonTextDocument::Node &n = document.node(index);
    switch (n.kind) {
    case JsonTextDocument::Null:
        return QVariant::fromValue(nullptr);
    case JsonTextDocument::Bool:
        return QVariant(bool(n.boolean));
    case JsonTextDocument::Integer:
        return QVariant(qint64(n.integer));
    case JsonTextDocument::Double:
        return QVariant(n.number);
    case JsonTextDocument::String:
        return QVariant(document.text(n));
    case JsonTextDocument::Array: {
        QVariantList list;
        list.reserve(n.size);
        for (quint32 i = 0; i < n.size; ++i) {
            std::optional<QVariant> element = readBackJsonNode(document, document.element(n, i), depth + 1);
            if (!element)
                return std::nullopt;
            list.append(*std::move(element));
        }
        return QVariant(list);
    }
    case JsonTextDocument::Object: {
        QVariantMap map;
        for (const auto &[key, value] : document.membersByKey(index)) {
            std::optional<QVariant> element = readBackJsonNode(document, value, depth + 1);
            if (!element)
                return std::nullopt;
            map.insert(key, *std::move(element));
        }
        return QVariant(map);
    }
    }
    return std::nullopt;
}

std::optional<QVariant> readBack(const QVariant &value, int depth)
{
    // Gives what archiving and then unarchiving value would yield, failing where writeValue fails:
    // a ushort 7 becomes qlonglong 7, a float 0.5f a double 0.5, a QStringList a QVariantList.
    if (depth > kMaxDepth)
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QVariant::fromValue(nullptr);
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(qint64(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(value.toLongLong()));
    case QMetaType::Float:
    case QMetaType::Double:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QVariantMap result;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            std::optional<QVariant> element = readBack(it.value(), depth + 1);
            if (!element)
                return std::nullopt;
            result.insert(it.key(), *std::move(element));
        }
        return QVariant(result);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        QVariantList result;
        result.reserve(list.size());
        for (const QVariant &item : list) {
            std::optional<QVariant> element = readBack(item, depth + 1);
            if (!element)
                return std::nullopt;
            result.append(*std::move(element));
        }
        return QVariant(result);
    }
    case QMetaType::QJsonObject:
        // JSON containers are converted first and checked at the same depth, as writeValue writes
        // them at the depth of the JSON value itself.
        return readBack(QVariant(value.toJsonObject().toVariantMap()), depth);
    case QMetaType::QJsonArray:
        return readBack(QVariant(value.toJsonArray().toVariantList()), depth);
    case QMetaType::QJsonValue: {
        const QJsonValue json = value.toJsonValue();
        if (json.isUndefined())
            return std::nullopt;
        return readBack(json.toVariant(), depth);
    }
    default:
        if (value.metaType() == QMetaType::fromType<JsonObjectText>()) {
            const QByteArray &text = static_cast<const JsonObjectText *>(value.constData())->text;
            if (const std::unique_ptr<JsonTextDocument> document = readJsonObject(text))
                return readBackJsonNode(*document, document->root(), depth);
            const QVariant object = jsonObjectOf(text);
            if (!object.isValid())
                return std::nullopt;
            return readBack(object, depth);
        }
        return std::nullopt;
    }
}

void writeJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = Utf8::bytesWithSurrogates(text);
    qsizetype from = 0;
    // A mark that starts a text without escapes is dropped as it is read.
    if (utf8.startsWith("\xef\xbb\xbf")) {
        out += "\\ufeff";
        from = 3;
    }
    for (qsizetype i = from; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[c >> 4];
            out += "0123456789abcdef"[c & 15];
        } else if (c == 0xED && i + 2 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0xA0) {
            // A surrogate on its own: its escape, which reads back as that
            // one UTF-16 unit (the bytes would not be JSON text).
            const auto second = static_cast<unsigned char>(utf8[i + 1]);
            const auto third = static_cast<unsigned char>(utf8[i + 2]);
            out += "\\ud";
            out += "0123456789abcdef"[(second >> 2) & 15];
            out += "0123456789abcdef"[(second & 3) << 2 | (third >> 4 & 3)];
            out += "0123456789abcdef"[third & 15];
            i += 2;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// value (in its read-back form) as JSON text that reads back as value;
// false when there is none.
bool writeJson(QByteArray &out, const QVariant &value, int depth)
{
    // Takes only the read-back form: a value of any other type, an Int in place of a LongLong say,
    // fails here rather than being converted.
    if (depth > kMaxDepth)
        return false;
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::Double: {
        const double d = value.toDouble();
        constexpr double twoTo63 = 9223372036854775808.0;
        // A whole double in the qint64 range, 3.0 say, is written shortest as 3, with no fraction
        // or exponent, so no text here reads back as that Double; NaN and infinities have no JSON
        // text at all. 1e20 lies outside the range and is written.
        if (!std::isfinite(d) || (d >= -twoTo63 && d < twoTo63 && d == std::trunc(d)))
            return false;
        out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QString:
        writeJsonString(out, value.toString());
        return true;
    case QMetaType::QVariantList: {
        out += '[';
        const QVariantList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i)
                out += ',';
            if (!writeJson(out, list.at(i), depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case QMetaType::QVariantMap: {
        out += '{';
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (it != map.constBegin())
                out += ',';
            // Keys are escaped as texts are, and QVariantMap gives them in key order, so one
            // dictionary always gives one text.
            writeJsonString(out, it.key());
            out += ':';
            if (!writeJson(out, it.value(), depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    default:
        return false;
    }
}

// Whether JSON at depth fits within the archive's depth; scalars are only
// looked at, never converted.
bool jsonFits(const QJsonObject &object, int depth);
bool jsonFits(const QJsonArray &array, int depth);

bool jsonFits(QJsonValueConstRef value, int depth)
{
    // Only a container goes a level deeper; a scalar just checks that its own level is within
    // maxDepth.
    switch (value.type()) {
    case QJsonValue::Object:
        return jsonFits(value.toObject(), depth);
    case QJsonValue::Array:
        return jsonFits(value.toArray(), depth);
    default:
        return depth <= kMaxDepth;
    }
}

bool jsonFits(const QJsonObject &object, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!jsonFits(it.value(), depth + 1))
            return false;
    }
    return true;
}

bool jsonFits(const QJsonArray &array, int depth)
{
    if (depth > kMaxDepth)
        return false;
    for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
        if (!jsonFits(*it, depth + 1))
            return false;
    }
    return true;
}

// The same for the text of a JSON object, valid as it stands, looked at
// without parsing it: every value in it, keys alike, is one level below the
// containers around it.
bool jsonTextFits(const QByteArray &text)
{
    // open counts the containers around the current character. The object itself is an entry's
    // value at level 1, so anything with n containers open around it sits at level n + 1 and needs
    // open below maxDepth. A text is walked to its closing quote, skipping the character after
    // each backslash, so brackets inside texts are not counted.
    int open = 0;
    for (const char *p = text.constData(), *end = p + text.size(); p < end; ++p) {
        switch (*p) {
        case '}':
        case ']':
            --open;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case ',':
        case ':':
            break;
        case '"':
            if (open >= kMaxDepth)
                return false;
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\')
                    ++p;
            }
            break;
        case '{':
        case '[':
            if (open >= kMaxDepth)
                return false;
            ++open;
            break;
        // Each character of a number or literal is checked in turn; only the level is looked at,
        // so checking every one gives the same answer as checking the first.
        default: // a number, true, false or null
            if (open >= kMaxDepth)
                return false;
        }
    }
    return true;
}

void writeHeader(QDataStream &out)
{
    // The stream version is pinned so the encoding stays the same whichever Qt the program runs
    // on; each reader here sets the same version.
    out.setVersion(QDataStream::Qt_6_4);
    out.writeRawData(kMagic, sizeof kMagic);
    // kVersion is a quint8, so the header is 5 bytes: the magic, then one version byte.
    out << kVersion;
}

} // namespace

bool KeyedArchive::isArchivable(const QVariant &value)
{
    // The value is written into a throwaway buffer at depth 0, so it is judged as a root would be,
    // and the bytes are then dropped.
    QByteArray scratch;
    QDataStream out(&scratch, QIODevice::WriteOnly);
    return writeValue(out, value, 0);
}

bool KeyedArchive::isArchivableJson(const QVariant &json)
{
    // As the value of a dictionary entry, one level below the root.
    switch (json.typeId()) {
    case QMetaType::QJsonObject:
        return jsonFits(json.toJsonObject(), 1);
    case QMetaType::QJsonArray:
        return jsonFits(json.toJsonArray(), 1);
    default:
        if (json.metaType() == QMetaType::fromType<JsonObjectText>()) {
            const auto &object = *static_cast<const JsonObjectText *>(json.constData());
            // A levels count from 1 to maxDepth is taken as it stands; any other count has the
            // text scanned instead.
            if (object.levels > 0 && object.levels <= kMaxDepth)
                return true;
            return jsonTextFits(object.text);
        }
        return false;
    }
}

std::optional<QVariant> KeyedArchive::readBackForm(const QVariant &value)
{
    // As the value of a dictionary entry, one level below the root.
    return readBack(value, 1);
}

std::optional<QByteArray> KeyedArchive::jsonObjectText(const QVariantMap &dictionary)
{
    QByteArray text;
    // As the value of a dictionary entry, one level below the root.
    if (!writeJson(text, QVariant(dictionary), 1))
        return std::nullopt;
    return text;
}

QByteArray KeyedArchive::archivedData(const QVariantMap &root)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    writeHeader(out);
    // One value that cannot be archived makes the whole result empty, which writeArchive then
    // refuses as no archive to write.
    if (!writeMap(out, root, 0)) {
        qCWarning(lcArchive) << "dictionary holds a value that cannot be archived";
        return {};
    }
    return data;
}

std::optional<QVariantMap> KeyedArchive::unarchive(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    char magic[4] = {};
    if (in.readRawData(magic, sizeof magic) != sizeof magic || memcmp(magic, kMagic, sizeof magic) != 0)
        return std::nullopt;
    quint8 version = 0;
    in >> version;
    // Only this one version is read; data of any other version is refused as a whole.
    if (version != kVersion)
        return std::nullopt;
    QVariant root;
    // Bytes after the root make the data invalid, so a file with bytes appended fails rather than
    // reading only its front.
    if (!readValue(in, root, 0) || root.typeId() != QMetaType::QVariantMap || !in.atEnd())
        return std::nullopt;
    return root.toMap();
}

QByteArray KeyedArchive::archivedEntry(const QString &key, const QVariant &value)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // An entry is the key's text and then its value at level 1, with no tag before the key: the
    // bytes a map entry has inside an archive, so archivedData(entries) can join them after a Map
    // header. A value that cannot be archived gives empty bytes.
    writeText(out, key);
    if (!writeValue(out, value, 1))
        return {};
    return data;
}

QByteArray KeyedArchive::archivedData(const QList<QByteArray> &entries)
{
    qsizetype size = 0;
    for (const QByteArray &entry : entries)
        size += entry.size();
    QByteArray data;
    // The header, the Map tag and the count add 10 bytes, within the 16 reserved on top of the
    // entries.
    data.reserve(size + 16);
    QDataStream out(&data, QIODevice::WriteOnly);
    writeHeader(out);
    out << quint8(Map) << quint32(entries.size());
    for (const QByteArray &entry : entries)
        out.writeRawData(entry.constData(), int(entry.size()));
    return data;
}

std::optional<QList<KeyedArchive::ArchivedEntry>> KeyedArchive::archivedEntries(const QByteArray &data)
{
    const char *p = data.constData();
    const char *const end = p + data.size();
    // Only an archive whose root is a map is split: the magic, the version byte and the Map tag
    // must come first, then the 32-bit count.
    if (data.size() < qsizetype(sizeof kMagic) + 2 || memcmp(p, kMagic, sizeof kMagic) != 0
        || quint8(p[sizeof kMagic]) != kVersion || quint8(p[sizeof kMagic + 1]) != Map)
        return std::nullopt;
    p += sizeof kMagic + 2;
    quint32 count = 0;
    if (!skipSize(p, end, count))
        return std::nullopt;
    // With a count of four billion and 1,000 bytes in all, 990 remain after the header, so at most
    // 198 entries are reserved before parsing shows how many there are.
    QList<ArchivedEntry> entries;
    // An entry takes at least five bytes: a count beyond them fails below.
    entries.reserve(std::min<qsizetype>(count, (end - p) / 5));
    for (quint32 i = 0; i < count; ++i) {
        const char *const start = p;
        quint32 keySize = 0;
        if (!skipSize(p, end, keySize) || !skipBytes(p, end, keySize))
            return std::nullopt;
        // The key starts 4 bytes after start, past its size, and is read through textOf so it
        // matches the key unarchive would give.
        QString key = textOf(QByteArrayView(start + 4, keySize));
        // The root dictionary is level 0, its entries' values level 1.
        if (!skipValue(p, end, 1))
            return std::nullopt;
        // The slice points into data without copying, as fromRawData does not copy; data is passed
        // along with it in the entry.
        entries.append(ArchivedEntry{std::move(key), QByteArray::fromRawData(start, p - start), data});
    }
    // Bytes left after the last counted entry fail the whole split, as unarchive fails them.
    if (p != end)
        return std::nullopt;
    return entries;
}

std::optional<QList<KeyedArchive::ArchivedEntry>> KeyedArchive::archivedEntriesWithFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return archivedEntries(file.readAll());
}

QVariant KeyedArchive::unarchiveEntry(const QByteArray &entry)
{
    QDataStream in(entry);
    in.setVersion(QDataStream::Qt_6_4);
    QString key;
    QVariant value;
    // The entry must hold one key and one value and nothing more; an entry that does not read, or
    // has bytes left over, gives an invalid QVariant.
    if (!readText(in, key) || !readValue(in, value, 1) || !in.atEnd())
        return {};
    return value;
}

bool KeyedArchive::archiveRootObject(const QVariantMap &root, const QString &path, QString *error)
{
    return writeArchive(archivedData(root), path, error);
}

bool KeyedArchive::writeArchive(const QByteArray &data, const QString &path, QString *error)
{
    QString reason;
    // Empty data is refused before AtomicFile is called, since archivedData gives empty bytes when
    // it fails.
    if (data.isEmpty())
        reason = QStringLiteral("no archive to write");
    else if (AtomicFile::write(data, path, reason))
        return true;
    // The reason goes to the caller when it asks for one, and to the log only when it does not.
    if (error)
        *error = reason;
    else
        qCWarning(lcArchive).noquote() << "cannot write" << path << "(" + reason + ")";
    return false;
}

void KeyedArchive::removeUnfinishedWrites(const QString &path)
{
    AtomicFile::removeUnfinishedWrites(path);
}

std::optional<QVariantMap> KeyedArchive::unarchiveObjectWithFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file that cannot be opened and one that does not unarchive both give nullopt, so callers
    // cannot tell them apart.
    return unarchive(file.readAll());
}
