/*
 * Reads JSON into model fields and writes fields back, working either on Qt's
 * QJsonValue/QJsonObject or on a node of a JsonTextDocument parsed by the mapper's own reader;
 * each decode returns false and leaves out untouched when the value is of another kind. A JsonMap
 * over a document finds members through the document, passing a cursor along, and builds a
 * QJsonObject only when object() is asked for. A JsonMap over a QJsonObject builds a key index on
 * its first lookup and binary-searches it after that. JsonData holds either form and keeps a
 * parsed document alive by shared ownership; fromText tries the own reader first and asks Qt's
 * parser only when the reader leaves the text to it.
 */
#include "platform/foundation/JsonMapper.h"

#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/Utf8.h"

#include <algorithm>
#include <limits>

bool JsonMap::decode(const QJsonValue &v, QString &out)
{
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool JsonMap::decode(const QJsonValue &v, bool &out)
{
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool JsonMap::decode(const QJsonValue &v, qint64 &out)
{
    if (!v.isDouble())
        return false;
    // toInteger() gives its default unless the number is integral and fits:
    // two different defaults tell the cases apart.
    const qint64 a = v.toInteger(0);
    // For 2.5 the defaults come back as 0 and 1, so it is refused; for 3.0 both give 3, so 3 is
    // taken.
    if (a != v.toInteger(1))
        return false;
    out = a;
    return true;
}

bool JsonMap::decode(const QJsonValue &v, int &out)
{
    qint64 wide = 0;
    // 3000000000 passes the 64-bit decode but not this range check, so an int field keeps its
    // default.
    if (!decode(v, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    out = static_cast<int>(wide);
    return true;
}

bool JsonMap::decode(const QJsonValue &v, double &out)
{
    if (!v.isDouble())
        return false;
    out = v.toDouble();
    return true;
}

bool JsonMap::decode(const QJsonValue &v, QJsonObject &out)
{
    if (!v.isObject())
        return false;
    out = v.toObject();
    return true;
}

bool JsonMap::decode(const QJsonValue &v, QList<double> &out)
{
    if (!v.isArray())
        return false;
    const QJsonArray array = v.toArray();
    QList<double> list;
    list.reserve(array.size());
    // Elements of other kinds are dropped rather than failing the list: [1,"a",2] gives {1,2}, and
    // an empty array gives an empty list with true.
    for (const QJsonValue &element : array) {
        if (element.isDouble())
            list.append(element.toDouble());
    }
    out = std::move(list);
    return true;
}

bool JsonMap::decode(const QJsonValue &v, QStringList &out)
{
    if (!v.isArray())
        return false;
    const QJsonArray array = v.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        // As with numbers, non-strings are skipped and the result is still true.
        if (element.isString())
            list.append(element.toString());
    }
    out = std::move(list);
    return true;
}

QJsonValue JsonMap::encode(const QList<double> &v)
{
    QJsonArray array;
    for (double d : v)
        array.append(d);
    return array;
}

QJsonValue JsonMap::encode(const QStringList &v)
{
    return QJsonArray::fromStringList(v);
}



std::shared_ptr<const JsonTextDocument> JsonMap::parseText(const QByteArray &text, bool *leftToQt)
{
    auto document = std::make_shared<JsonTextDocument>();
    const bool read = document->parse(text);
    // leftToQt is reported even when parsing fails, since that is when the caller needs it; the
    // document itself is returned only on success.
    if (leftToQt)
        *leftToQt = document->leftToQt();
    if (!read)
        return nullptr;
    return document;
}

JsonSource JsonMap::rootOf(const JsonTextDocument &document)
{
    // The value stays undefined: with a document set, every reader goes by the node.
    return JsonSource{&document, document.root(), {}};
}

JsonMap::JsonMap(const JsonSource &object) : m_direction(Direction::FromJson)
{
    if (object.document) {
        m_document = object.document;
        m_node = object.node;
    } else {
        // A value that is not an object gives an empty object, so every binding keeps its default.
        m_object = object.value.toObject();
    }
}

const QJsonObject &JsonMap::object() const
{
    // A document node is converted once, on first request; while writing, m_document is null and
    // the object built so far is returned.
    if (m_document && !m_objectMade) {
        m_objectMade = true;
        m_object = m_document->toJsonValue(m_node).toObject();
    }
    return m_object;
}

bool JsonMap::isObject(const JsonSource &source)
{
    if (source.document)
        return source.document->node(source.node).kind == JsonTextDocument::Object;
    return source.value.isObject();
}

bool JsonMap::isArray(const JsonSource &source)
{
    if (source.document)
        return source.document->node(source.node).kind == JsonTextDocument::Array;
    return source.value.isArray();
}

qsizetype JsonMap::arraySize(const JsonSource &source)
{
    if (source.document) {
        const auto &n = source.document->node(source.node);
        // A node or value that is not an array counts as zero elements.
        return n.kind == JsonTextDocument::Array ? qsizetype(n.size) : 0;
    }
    return source.value.isArray() ? source.value.toArray().size() : 0;
}

JsonSource JsonMap::arrayAt(const JsonSource &source, qsizetype index)
{
    if (source.document) {
        const auto &n = source.document->node(source.node);
        // index must be below arraySize(source); it is not checked here.
        return JsonSource{source.document, source.document->element(n, quint32(index)), {}};
    }
    return JsonSource{nullptr, 0, source.value.toArray().at(index)};
}

QJsonValue JsonMap::toJsonValue(const JsonSource &source)
{
    if (source.document)
        return source.document->toJsonValue(source.node);
    return source.value;
}

bool JsonMap::decodeNode(const JsonTextDocument &document, quint32 node, QString &out)
{
    const auto &n = document.node(node);
    if (n.kind != JsonTextDocument::String)
        return false;
    out = document.text(n);
    return true;
}

bool JsonMap::decodeNode(const JsonTextDocument &document, quint32 node, bool &out)
{
    const auto &n = document.node(node);
    if (n.kind != JsonTextDocument::Bool)
        return false;
    out = n.boolean;
    return true;
}

bool JsonMap::decodeNode(const JsonTextDocument &document, quint32 node, qint64 &out)
{
    const auto &n = document.node(node);
    if (n.kind == JsonTextDocument::Integer) {
        out = n.integer;
        return true;
    }
    // A Double node gets the same integral-and-fits test as a QJsonValue, so 2.5 is refused as an
    // integer.
    if (n.kind == JsonTextDocument::Double)
        return decode(QJsonValue(n.number), out);
    return false;
}

bool JsonMap::decodeNode(const JsonTextDocument &document, quint32 node, int &out)
{
    qint64 wide = 0;
    if (!decodeNode(document, node, wide) || wide < std::numeric_limits<int>::min()
        || wide > std::numeric_limits<int>::max())
        return false;
    out = int(wide);
    return true;
}

bool JsonMap::decodeNode(const JsonTextDocument &document, quint32 node, double &out)
{
    const auto &n = document.node(node);
    // An integer node is also a valid double, as it would be for a QJsonValue number.
    if (n.kind == JsonTextDocument::Integer) {
        out = double(n.integer);
        return true;
    }
    if (n.kind != JsonTextDocument::Double)
        return false;
    out = n.number;
    return true;
}

const JsonMap::Entry *JsonMap::find(JsonKey key) const
{
    // The index is built once per map: each entry keeps its key and its position in the object's
    // iteration, and the sort is skipped when that iteration is already in key order.
    if (!m_indexed) {
        m_indexed = true;
        m_entries.reserve(size_t(m_object.size()));
        qsizetype index = 0;
        for (auto it = m_object.constBegin(); it != m_object.constEnd(); ++it, ++index)
            m_entries.push_back(Entry{it.key(), index});
        const auto byKey = [](const Entry &a, const Entry &b) { return a.key < b.key; };
        if (!std::is_sorted(m_entries.begin(), m_entries.end(), byKey))
            std::sort(m_entries.begin(), m_entries.end(), byKey);
    }
    auto first = m_entries.cbegin();
    auto count = std::distance(first, m_entries.cend());
    while (count > 0) {
        const auto step = count / 2;
        const auto middle = first + step;
        // order compares middle's key with the sought key; negative means middle sorts before it,
        // so the search moves right.
        const int order = key.compareWith(middle->key);
        if (order == 0)
            return &*middle;
        if (order < 0) {
            first = middle + 1;
            count -= step + 1;
        } else {
            count = step;
        }
    }
    return nullptr;
}

qint64 JsonMap::memberNode(JsonKey key) const
{
    // A literal's Latin-1 bytes are passed as they are below, while a dynamic key is first turned
    // into the bytes the reader stored; m_cursor lets the document start near the previous match.
    if (const QString *text = key.text()) {
        // As the reader holds keys: a surrogate on its own kept.
        const QByteArray utf8 = Utf8::bytesWithSurrogates(*text);
        return m_document->member(m_node, utf8.constData(), quint32(utf8.size()), m_cursor);
    }
    const QLatin1String latin1 = key.latin1();
    return m_document->member(m_node, latin1.data(), quint32(latin1.size()), m_cursor);
}

JsonSource JsonMap::member(JsonKey key) const
{
    if (m_document) {
        const qint64 node = memberNode(key);
        // The default source has no document and an undefined value, so isObject and decode both
        // fail on it.
        if (node < 0)
            return JsonSource{};
        return JsonSource{m_document, quint32(node), {}};
    }
    const Entry *entry = find(key);
    if (!entry)
        return JsonSource{};
    // entry->index counts steps from constBegin, the position recorded when the index was built.
    return JsonSource{nullptr, 0, (m_object.constBegin() + entry->index).value()};
}

QJsonValue JsonMap::lookup(JsonKey key) const
{
    return toJsonValue(member(key));
}

std::optional<JsonData> JsonData::fromText(const QByteArray &text)
{
    bool leftToQt = false;
    if (std::shared_ptr<const JsonTextDocument> document = JsonMap::parseText(text, &leftToQt)) {
        const quint32 root = document->root();
        // An array root is readable text but not an object, so it is refused without asking Qt's
        // parser.
        if (document->node(root).kind != JsonTextDocument::Object)
            return std::nullopt;
        return JsonData(std::move(document), root);
    }
    // Refused: not JSON as Qt's parser reads it either, so it is not asked.
    if (!leftToQt)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return JsonData(document.object());
}

QJsonValue JsonData::value(JsonKey key) const
{
    // Each call makes a fresh JsonMap; over a QJsonObject this means building the key index for a
    // single lookup.
    if (m_document)
        return JsonMap(*m_document, m_node).lookup(key);
    return JsonMap(m_object).lookup(key);
}

std::optional<JsonData> JsonData::object(JsonKey key) const
{
    if (m_document) {
        const JsonSource member = JsonMap(*m_document, m_node).member(key);
        if (!JsonMap::isObject(member))
            return std::nullopt;
        // The child shares the same document, so the text lives as long as any JsonData made from
        // it.
        return JsonData(m_document, member.node);
    }
    const QJsonValue member = JsonMap(m_object).lookup(key);
    if (!member.isObject())
        return std::nullopt;
    return JsonData(member.toObject());
}

QJsonObject JsonData::toObject() const
{
    if (m_document)
        return m_document->toJsonValue(m_node).toObject();
    return m_object;
}

QVariant JsonData::toStorable() const
{
    if (m_document) {
        int levels = 0;
        // Raw text is kept only for containers at the root or one level down, so any other node
        // falls back to a full QJsonObject conversion.
        QByteArray text = m_document->rawText(m_node, &levels);
        if (!text.isEmpty())
            return QVariant::fromValue(JsonObjectText{std::move(text), levels});
        return QVariant(toObject());
    }
    return QVariant(m_object);
}
