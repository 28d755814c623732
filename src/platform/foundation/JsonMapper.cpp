#include "platform/foundation/JsonMapper.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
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
    if (a != v.toInteger(1))
        return false;
    out = a;
    return true;
}

bool JsonMap::decode(const QJsonValue &v, int &out)
{
    qint64 wide = 0;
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



// A JSON text parsed for reading models: one flat node table, object keys as
// views into the text, text values decoded once. It accepts only strict
// JSON; anything it does not accept goes to Qt's parser instead, which then
// decides (so it never accepts more than QJsonDocument does).
class JsonTextDocument
{
public:
    enum Kind : quint8 { Null, Bool, Integer, Double, String, Array, Object };

    struct Node
    {
        Kind kind = Null;
        bool boolean = false;
        qint64 integer = 0;
        double number = 0;
        QString text;
        quint32 first = 0; // children in m_children (and m_keys for objects)
        quint32 count = 0;
    };

    struct Key
    {
        const char *data;
        quint32 size;
    };

    bool parse(const QByteArray &text)
    {
        m_text = text;
        m_p = m_text.constData();
        m_end = m_p + m_text.size();
        m_nodes.reserve(size_t(m_text.size() / 16) + 1);
        skipSpace();
        // Like QJsonDocument: the root is an object or an array.
        if (m_p >= m_end || (*m_p != '{' && *m_p != '['))
            return false;
        if (!parseValue(m_root, 0))
            return false;
        skipSpace();
        return m_p == m_end;
    }

    [[nodiscard]] quint32 root() const { return m_root; }
    [[nodiscard]] const Node &node(quint32 index) const { return m_nodes[index]; }
    [[nodiscard]] quint32 child(const Node &n, quint32 i) const { return m_children[n.first + i]; }

    // The last member with that key (a repeated key: the last one counts).
    [[nodiscard]] std::optional<quint32> member(quint32 object, const QString *text, QLatin1String latin1) const
    {
        const Node &n = m_nodes[object];
        for (quint32 i = n.count; i-- > 0;) {
            const Key &k = m_keys[n.first + i];
            if (text) {
                if (QString::fromUtf8(k.data, k.size) == *text)
                    return m_children[n.first + i];
            } else if (k.size == quint32(latin1.size()) && std::memcmp(k.data, latin1.data(), k.size) == 0) {
                return m_children[n.first + i];
            }
        }
        return std::nullopt;
    }

    [[nodiscard]] QJsonValue toJsonValue(quint32 index) const
    {
        const Node &n = m_nodes[index];
        switch (n.kind) {
        case Null:
            return QJsonValue(QJsonValue::Null);
        case Bool:
            return n.boolean;
        case Integer:
            return n.integer;
        case Double:
            return n.number;
        case String:
            return n.text;
        case Array: {
            QJsonArray array;
            for (quint32 i = 0; i < n.count; ++i)
                array.append(toJsonValue(m_children[n.first + i]));
            return array;
        }
        case Object: {
            QJsonObject object;
            for (quint32 i = 0; i < n.count; ++i) {
                const Key &k = m_keys[n.first + i];
                object.insert(QString::fromUtf8(k.data, k.size), toJsonValue(m_children[n.first + i]));
            }
            return object;
        }
        }
        return {};
    }

private:
    static constexpr int kMaxDepth = 512;

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word, size_t size)
    {
        if (size_t(m_end - m_p) < size || std::memcmp(m_p, word, size) != 0)
            return false;
        m_p += size;
        return true;
    }

    quint32 newNode(Kind kind)
    {
        m_nodes.push_back(Node{});
        m_nodes.back().kind = kind;
        return quint32(m_nodes.size() - 1);
    }

    bool parseValue(quint32 &index, int depth)
    {
        if (m_p >= m_end || depth > kMaxDepth)
            return false;
        switch (*m_p) {
        case '{':
            return parseObject(index, depth);
        case '[':
            return parseArray(index, depth);
        case '"': {
            QString text;
            if (!parseString(text))
                return false;
            index = newNode(String);
            m_nodes[index].text = std::move(text);
            return true;
        }
        case 't':
            if (!literal("true", 4))
                return false;
            index = newNode(Bool);
            m_nodes[index].boolean = true;
            return true;
        case 'f':
            if (!literal("false", 5))
                return false;
            index = newNode(Bool);
            return true;
        case 'n':
            if (!literal("null", 4))
                return false;
            index = newNode(Null);
            return true;
        default:
            return parseNumber(index);
        }
    }

    bool parseNumber(quint32 &index)
    {
        const char *start = m_p;
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (m_p >= m_end)
            return false;
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
        } else {
            return false;
        }
        bool integral = true;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            const char *digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == digits)
                return false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char *digits = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            if (m_p == digits)
                return false;
        }
        if (integral) {
            qint64 value = 0;
            const auto [end, error] = std::from_chars(start, m_p, value);
            if (error == std::errc() && end == m_p) {
                index = newNode(Integer);
                m_nodes[index].integer = value;
                return true;
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        if (error != std::errc() || end != m_p)
            return false; // out of range and the like: Qt's parser decides
        index = newNode(Double);
        m_nodes[index].number = value;
        return true;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool readHex4(char16_t &unit)
    {
        if (m_end - m_p < 4)
            return false;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                return false;
            value = value * 16 + h;
        }
        m_p += 4;
        unit = char16_t(value);
        return true;
    }

    // Reads a string after its opening quote into UTF-8 bytes (escapes
    // decoded); plain ASCII stays a view into the text.
    bool scanString(const char *&data, qsizetype &size, QByteArray &decoded, bool &ascii)
    {
        ++m_p; // opening quote
        const char *start = m_p;
        ascii = true;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                data = start;
                size = m_p - start;
                ++m_p;
                return true;
            }
            if (c == '\\' || c < 0x20)
                break;
            if (c >= 0x80)
                ascii = false;
            ++m_p;
        }
        if (m_p >= m_end || static_cast<unsigned char>(*m_p) < 0x20)
            return false;
        // Escapes: decode into a buffer.
        decoded = QByteArray(start, m_p - start);
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                data = decoded.constData();
                size = decoded.size();
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80)
                ascii = false;
            if (c != '\\') {
                decoded.append(char(c));
                ++m_p;
                continue;
            }
            if (++m_p >= m_end)
                return false;
            const char e = *m_p++;
            switch (e) {
            case '"': decoded.append('"'); break;
            case '\\': decoded.append('\\'); break;
            case '/': decoded.append('/'); break;
            case 'b': decoded.append('\b'); break;
            case 'f': decoded.append('\f'); break;
            case 'n': decoded.append('\n'); break;
            case 'r': decoded.append('\r'); break;
            case 't': decoded.append('\t'); break;
            case 'u': {
                char16_t units[2];
                if (!readHex4(units[0]))
                    return false;
                int count = 1;
                if (QChar::isHighSurrogate(units[0])) {
                    if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false; // lone surrogate: leave it to Qt's parser
                    m_p += 2;
                    if (!readHex4(units[1]) || !QChar::isLowSurrogate(units[1]))
                        return false;
                    count = 2;
                } else if (QChar::isLowSurrogate(units[0])) {
                    return false;
                }
                if (units[0] >= 0x80)
                    ascii = false;
                decoded.append(QString::fromUtf16(units, count).toUtf8());
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool parseString(QString &out)
    {
        const char *data = nullptr;
        qsizetype size = 0;
        QByteArray decoded;
        bool ascii = true;
        if (!scanString(data, size, decoded, ascii))
            return false;
        if (ascii) {
            out = QString::fromLatin1(data, size);
            return true;
        }
        QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = toUtf16(QByteArrayView(data, size));
        return !toUtf16.hasError();
    }

    bool parseKey(Key &key)
    {
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char *data = nullptr;
        qsizetype size = 0;
        QByteArray decoded;
        bool ascii = true;
        if (!scanString(data, size, decoded, ascii))
            return false;
        if (!ascii) {
            QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString check = toUtf16(QByteArrayView(data, size));
            if (toUtf16.hasError())
                return false;
        }
        if (!decoded.isNull()) {
            m_decodedKeys.push_back(decoded);
            data = m_decodedKeys.back().constData();
        }
        key = Key{data, quint32(size)};
        return true;
    }

    bool parseObject(quint32 &index, int depth)
    {
        ++m_p; // {
        std::vector<std::pair<Key, quint32>> members;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else {
            for (;;) {
                Key key{nullptr, 0};
                if (!parseKey(key))
                    return false;
                skipSpace();
                if (m_p >= m_end || *m_p != ':')
                    return false;
                ++m_p;
                skipSpace();
                quint32 value = 0;
                if (!parseValue(value, depth + 1))
                    return false;
                members.emplace_back(key, value);
                skipSpace();
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    skipSpace();
                    continue;
                }
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    break;
                }
                return false;
            }
        }
        index = newNode(Object);
        m_nodes[index].first = quint32(m_children.size());
        m_nodes[index].count = quint32(members.size());
        for (const auto &[key, value] : members) {
            m_keys.resize(m_children.size());
            m_keys.push_back(key);
            m_children.push_back(value);
        }
        return true;
    }

    bool parseArray(quint32 &index, int depth)
    {
        ++m_p; // [
        std::vector<quint32> elements;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
        } else {
            for (;;) {
                quint32 value = 0;
                if (!parseValue(value, depth + 1))
                    return false;
                elements.push_back(value);
                skipSpace();
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    skipSpace();
                    continue;
                }
                if (m_p < m_end && *m_p == ']') {
                    ++m_p;
                    break;
                }
                return false;
            }
        }
        index = newNode(Array);
        m_nodes[index].first = quint32(m_children.size());
        m_nodes[index].count = quint32(elements.size());
        m_children.insert(m_children.end(), elements.begin(), elements.end());
        return true;
    }

    QByteArray m_text;
    quint32 m_root = 0; // children are made before their parent
    const char *m_p = nullptr;
    const char *m_end = nullptr;
    std::vector<Node> m_nodes;
    std::vector<quint32> m_children;
    std::vector<Key> m_keys; // parallel to m_children for object members
    std::deque<QByteArray> m_decodedKeys;
};

std::shared_ptr<const JsonTextDocument> JsonMap::parseText(const QByteArray &text)
{
    auto document = std::make_shared<JsonTextDocument>();
    if (!document->parse(text))
        return nullptr;
    return document;
}

JsonSource JsonMap::rootOf(const JsonTextDocument &document)
{
    return JsonSource{&document, document.root(), {}};
}

JsonMap::JsonMap(const JsonSource &object) : m_source(object), m_direction(Direction::FromJson)
{
    if (!object.document) {
        m_source = JsonSource{};
        m_object = object.value.toObject();
    }
}

const QJsonObject &JsonMap::object() const
{
    if (m_source.document && !m_objectMade) {
        m_objectMade = true;
        m_object = m_source.document->toJsonValue(m_source.node).toObject();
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
        return n.kind == JsonTextDocument::Array ? qsizetype(n.count) : 0;
    }
    return source.value.isArray() ? source.value.toArray().size() : 0;
}

JsonSource JsonMap::arrayAt(const JsonSource &source, qsizetype index)
{
    if (source.document) {
        const auto &n = source.document->node(source.node);
        return JsonSource{source.document, source.document->child(n, quint32(index)), {}};
    }
    return JsonSource{nullptr, 0, source.value.toArray().at(index)};
}

QJsonValue JsonMap::toJsonValue(const JsonSource &source)
{
    if (source.document)
        return source.document->toJsonValue(source.node);
    return source.value;
}

bool JsonMap::decodeNode(const JsonSource &source, QString &out)
{
    const auto &n = source.document->node(source.node);
    if (n.kind != JsonTextDocument::String)
        return false;
    out = n.text;
    return true;
}

bool JsonMap::decodeNode(const JsonSource &source, bool &out)
{
    const auto &n = source.document->node(source.node);
    if (n.kind != JsonTextDocument::Bool)
        return false;
    out = n.boolean;
    return true;
}

bool JsonMap::decodeNode(const JsonSource &source, qint64 &out)
{
    const auto &n = source.document->node(source.node);
    if (n.kind == JsonTextDocument::Integer) {
        out = n.integer;
        return true;
    }
    if (n.kind == JsonTextDocument::Double)
        return decode(QJsonValue(n.number), out);
    return false;
}

bool JsonMap::decodeNode(const JsonSource &source, int &out)
{
    qint64 wide = 0;
    if (!decodeNode(source, wide) || wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    out = int(wide);
    return true;
}

bool JsonMap::decodeNode(const JsonSource &source, double &out)
{
    const auto &n = source.document->node(source.node);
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

JsonSource JsonMap::member(JsonKey key) const
{
    if (m_source.document) {
        const std::optional<quint32> child =
            m_source.document->member(m_source.node, key.text(), key.latin1());
        if (!child)
            return JsonSource{};
        return JsonSource{m_source.document, *child, {}};
    }
    const Entry *entry = find(key);
    if (!entry)
        return JsonSource{};
    return JsonSource{nullptr, 0, (m_object.constBegin() + entry->index).value()};
}

QJsonValue JsonMap::lookup(JsonKey key) const
{
    return toJsonValue(member(key));
}

void JsonMap::readText(JsonKey key, QString &field) const
{
    if (m_source.document) {
        decode(member(key), field);
        return;
    }
    const Entry *entry = find(key);
    if (!entry)
        return;
    const QJsonValueConstRef value = (m_object.constBegin() + entry->index).value();
    if (value.isString())
        field = value.toString();
}
