#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/JsonTextDocument.h"

class JsonMap;

// A model is a plain struct whose members carry their defaults and which has
// one mapping function binding each field to its JSON key:
//
//   struct Parcel
//   {
//       QString tracking_number;                 // "" when absent
//       bool is_schedulable = false;
//       std::optional<int> count;                // absent when absent
//       std::optional<QList<Item>> items;        // Item is a model too
//       QJsonObject extra;                       // a dictionary
//
//       void mapping(JsonMap &map)
//       {
//           map.bind("tracking_number", tracking_number);
//           map.bind("is_schedulable", is_schedulable);
//           map.bind("count", count);
//           map.bind("items", items);
//           map.bind("extra", extra);
//       }
//   };
//
//   std::optional<Parcel> p = JsonMapper::fromJsonText<Parcel>(text);   // nullopt: not a JSON object
//   Parcel q = JsonMapper::fromJsonObject<Parcel>(object);               // always a record
//   QByteArray out = JsonMapper::toJsonText(q);                          // same bindings, other way
//
// Reading: a key holding a value of the field's JSON kind sets the field; an
// absent key, a null, or a value of another kind keeps the default. Keys are
// case-sensitive; unbound keys are ignored. Integers accept JSON numbers with
// an integral value. Lists of models skip elements that are not objects; lists
// of numbers skip elements that are not numbers.
// Writing: every bound field is written; an absent optional writes nothing.
template<typename T>
concept JsonMappable = requires(T &model, JsonMap &map) { model.mapping(map); };

// A key: an ASCII literal ("tracking_number") or any QString.
class JsonKey
{
public:
    constexpr JsonKey(const char *latin1) : m_latin1(latin1) {}
    JsonKey(const QString &text) : m_text(&text) {}

    // key.compare(this key): negative when key sorts before it.
    [[nodiscard]] int compareWith(const QString &key) const
    {
        return m_text ? key.compare(*m_text) : key.compare(m_latin1);
    }
    [[nodiscard]] QString toString() const { return m_text ? *m_text : QString(m_latin1); }
    // The dynamic key, or nullptr for a Latin-1 literal (latin1()).
    [[nodiscard]] const QString *text() const { return m_text; }
    [[nodiscard]] QLatin1String latin1() const { return m_latin1; }

private:
    QLatin1String m_latin1;
    const QString *m_text = nullptr;
};

// One value being read: a node of a parsed text, or a QJsonValue.
struct JsonSource
{
    const JsonTextDocument *document = nullptr;
    quint32 node = 0;
    QJsonValue value = QJsonValue(QJsonValue::Undefined);
};

class JsonMap
{
public:
    enum class Direction { FromJson, ToJson };

    // Reading from object.
    explicit JsonMap(const QJsonObject &object) : m_object(object), m_direction(Direction::FromJson) {}
    // Reading from an object value of either kind.
    explicit JsonMap(const JsonSource &object);
    // Reading an object node of a parsed text.
    JsonMap(const JsonTextDocument &document, quint32 object)
        : m_document(&document), m_node(object), m_direction(Direction::FromJson)
    {
    }
    // Writing into an empty object (object() gives the result).
    JsonMap() : m_direction(Direction::ToJson) {}

    // Kind checks shared by the scalar bindings; true when out was set.
    static bool decode(const QJsonValue &v, QString &out);
    static bool decode(const QJsonValue &v, bool &out);
    static bool decode(const QJsonValue &v, int &out);
    static bool decode(const QJsonValue &v, qint64 &out);
    static bool decode(const QJsonValue &v, double &out);
    static bool decode(const QJsonValue &v, QJsonObject &out);
    static bool decode(const QJsonValue &v, QList<double> &out);
    static bool decode(const QJsonValue &v, QStringList &out);
    template<typename V>
        requires requires(const QJsonValue &v, V &out) { JsonMap::decode(v, out); }
    static bool decode(const JsonSource &source, V &out)
    {
        if (!source.document)
            return decode(source.value, out);
        return decodeNode(*source.document, source.node, out);
    }
    static QJsonValue encode(const QString &v) { return v; }
    static QJsonValue encode(bool v) { return v; }
    static QJsonValue encode(int v) { return v; }
    static QJsonValue encode(qint64 v) { return v; }
    static QJsonValue encode(double v) { return v; }
    static QJsonValue encode(const QJsonObject &v) { return v; }
    static QJsonValue encode(const QList<double> &v);
    static QJsonValue encode(const QStringList &v);

    [[nodiscard]] Direction direction() const { return m_direction; }
    [[nodiscard]] bool isReading() const { return m_direction == Direction::FromJson; }
    // Writing: the object written so far. Reading: the object being read.
    [[nodiscard]] const QJsonObject &object() const;

    void bind(JsonKey key, QString &field) { scalar(key, field); }
    void bind(JsonKey key, bool &field) { scalar(key, field); }
    void bind(JsonKey key, int &field) { scalar(key, field); }
    void bind(JsonKey key, qint64 &field) { scalar(key, field); }
    void bind(JsonKey key, double &field) { scalar(key, field); }
    void bind(JsonKey key, QJsonObject &field) { scalar(key, field); }
    void bind(JsonKey key, QList<double> &field) { scalar(key, field); }
    void bind(JsonKey key, QStringList &field) { scalar(key, field); }

    template<typename V>
        requires requires(const QJsonValue &v, V &out) { JsonMap::decode(v, out); }
    void bind(JsonKey key, std::optional<V> &field)
    {
        if (isReading()) {
            V value{};
            if (read(key, value))
                field = std::move(value);
        } else if (field) {
            m_object.insert(key.toString(), encode(*field));
        }
    }

    template<JsonMappable M>
    void bind(JsonKey key, M &field)
    {
        if (isReading()) {
            const JsonSource value = member(key);
            if (isObject(value))
                field = readModel<M>(value);
        } else {
            m_object.insert(key.toString(), writeModel(field));
        }
    }

    template<JsonMappable M>
    void bind(JsonKey key, std::optional<M> &field)
    {
        if (isReading()) {
            const JsonSource value = member(key);
            if (isObject(value))
                field = readModel<M>(value);
        } else if (field) {
            m_object.insert(key.toString(), writeModel(*field));
        }
    }

    template<JsonMappable M>
    void bind(JsonKey key, QList<M> &field)
    {
        if (isReading()) {
            const JsonSource value = member(key);
            if (isArray(value))
                field = readModels<M>(value);
        } else {
            m_object.insert(key.toString(), writeModels(field));
        }
    }

    template<JsonMappable M>
    void bind(JsonKey key, std::optional<QList<M>> &field)
    {
        if (isReading()) {
            const JsonSource value = member(key);
            if (isArray(value))
                field = readModels<M>(value);
        } else if (field) {
            m_object.insert(key.toString(), writeModels(*field));
        }
    }

    template<JsonMappable M>
    [[nodiscard]] static M readModel(const QJsonObject &object)
    {
        M model{};
        JsonMap map(object);
        model.mapping(map);
        return model;
    }

    template<JsonMappable M>
    [[nodiscard]] static M readModel(const JsonSource &object)
    {
        M model{};
        if (object.document) {
            JsonMap map(*object.document, object.node);
            model.mapping(map);
        } else {
            JsonMap map(object);
            model.mapping(map);
        }
        return model;
    }

    template<JsonMappable M>
    [[nodiscard]] static QJsonObject writeModel(const M &model)
    {
        M copy = model; // mapping is one non-const function for both directions
        JsonMap map;
        copy.mapping(map);
        return std::move(map.m_object);
    }

    // The value under key; undefined when absent.
    [[nodiscard]] QJsonValue lookup(JsonKey key) const;
    // The member under key (reading); an undefined value when absent.
    [[nodiscard]] JsonSource member(JsonKey key) const;

    // Parsed text for fromJsonText(); null when this parser does not read
    // the text. leftToQt, if given, tells whether Qt's parser is to decide
    // then (JsonTextDocument::leftToQt); otherwise Qt's parser refuses it too.
    [[nodiscard]] static std::shared_ptr<const JsonTextDocument> parseText(const QByteArray &text,
                                                                         bool *leftToQt = nullptr);
    [[nodiscard]] static JsonSource rootOf(const JsonTextDocument &document);
    [[nodiscard]] static bool isObject(const JsonSource &source);
    [[nodiscard]] static bool isArray(const JsonSource &source);
    [[nodiscard]] static qsizetype arraySize(const JsonSource &source);
    [[nodiscard]] static JsonSource arrayAt(const JsonSource &source, qsizetype index);
    [[nodiscard]] static QJsonValue toJsonValue(const JsonSource &source);

private:
    struct Entry
    {
        QString key;
        qsizetype index; // position in m_object
    };

    static bool decodeNode(const JsonTextDocument &document, quint32 node, QString &out);
    static bool decodeNode(const JsonTextDocument &document, quint32 node, bool &out);
    static bool decodeNode(const JsonTextDocument &document, quint32 node, int &out);
    static bool decodeNode(const JsonTextDocument &document, quint32 node, qint64 &out);
    static bool decodeNode(const JsonTextDocument &document, quint32 node, double &out);
    template<typename V>
    static bool decodeNode(const JsonTextDocument &document, quint32 node, V &out)
    {
        return decode(document.toJsonValue(node), out);
    }

    [[nodiscard]] const Entry *find(JsonKey key) const;
    // The member node under key of the object node read, or -1.
    [[nodiscard]] qint64 memberNode(JsonKey key) const;

    // Reading the member under key into out; true when it was of out's kind.
    template<typename V>
    bool read(JsonKey key, V &out) const
    {
        if (m_document) {
            const qint64 node = memberNode(key);
            return node >= 0 && decodeNode(*m_document, quint32(node), out);
        }
        if constexpr (std::is_same_v<V, QString>) {
            const Entry *entry = find(key);
            if (!entry)
                return false;
            const QJsonValueConstRef value = (m_object.constBegin() + entry->index).value();
            if (!value.isString())
                return false;
            out = value.toString();
            return true;
        } else {
            return decode(member(key).value, out);
        }
    }

    template<typename V>
    void scalar(JsonKey key, V &field)
    {
        if (isReading())
            read(key, field);
        else
            m_object.insert(key.toString(), encode(field));
    }

    template<JsonMappable M>
    static QList<M> readModels(const JsonSource &array)
    {
        QList<M> list;
        if (array.document) {
            const JsonTextDocument &document = *array.document;
            const JsonTextDocument::Node &n = document.node(array.node);
            list.reserve(n.size);
            for (quint32 i = 0; i < n.size; ++i) {
                const quint32 element = document.element(n, i);
                if (document.node(element).kind != JsonTextDocument::Object)
                    continue;
                // Made in place: no record is moved or destroyed on the way.
                M &model = list.emplaceBack();
                JsonMap map(document, element);
                model.mapping(map);
            }
            return list;
        }
        const QJsonArray elements = array.value.toArray();
        list.reserve(elements.size());
        for (const QJsonValue &element : elements) {
            if (!element.isObject())
                continue;
            M &model = list.emplaceBack();
            JsonMap map(element.toObject());
            model.mapping(map);
        }
        return list;
    }

    template<JsonMappable M>
    static QJsonArray writeModels(const QList<M> &list)
    {
        QJsonArray array;
        for (const M &model : list)
            array.append(writeModel(model));
        return array;
    }

    // Reading a parsed text: the object node and where its next key is
    // likely to be.
    const JsonTextDocument *m_document = nullptr;
    quint32 m_node = 0;
    mutable quint32 m_cursor = 0;
    mutable QJsonObject m_object;
    Direction m_direction;
    mutable bool m_objectMade = false;
    // Reading a QJsonObject: its members sorted by key, made on the first
    // lookup. One pass over the object and a binary search per binding is
    // several times faster than a QJsonObject::value() per binding.
    mutable std::vector<Entry> m_entries;
    mutable bool m_indexed = false;
};

// A JSON object of an answer to read models from: a QJsonObject, or an
// object of a text read by the mapper's own reader, which it keeps alive.
// Copies are cheap and share the text.
class JsonData
{
public:
    JsonData() = default;
    explicit JsonData(QJsonObject object) : m_object(std::move(object)) {}

    // The text's root object; nullopt when the text is not a JSON object.
    // The own reader reads the text; what it leaves to Qt's parser, that
    // parser decides.
    [[nodiscard]] static std::optional<JsonData> fromText(const QByteArray &text);

    // The member under key; undefined when absent.
    [[nodiscard]] QJsonValue value(JsonKey key) const;
    // The member under key when it is an object.
    [[nodiscard]] std::optional<JsonData> object(JsonKey key) const;

    template<JsonMappable M>
    [[nodiscard]] M map() const
    {
        if (m_document)
            return JsonMap::readModel<M>(JsonSource{m_document.get(), m_node, {}});
        return JsonMap::readModel<M>(m_object);
    }

    // The object as a QJsonObject (made anew from a text).
    [[nodiscard]] QJsonObject toObject() const;
    // The object for a store (KeyedArchiveStore): the QJsonObject, or the
    // object's own JSON text, which the store reads when it needs to.
    [[nodiscard]] QVariant toStorable() const;

private:
    JsonData(std::shared_ptr<const JsonTextDocument> document, quint32 node)
        : m_document(std::move(document)), m_node(node)
    {
    }

    std::shared_ptr<const JsonTextDocument> m_document;
    quint32 m_node = 0;
    QJsonObject m_object;
};

namespace JsonMapper {

// Creation with defaults, then the mapping, from an object.
template<JsonMappable M>
[[nodiscard]] M fromJsonObject(const QJsonObject &object)
{
    return JsonMap::readModel<M>(object);
}

// nullopt when the text is not a JSON object.
template<JsonMappable M>
[[nodiscard]] std::optional<M> fromJsonText(const QByteArray &text)
{
    if (const std::optional<JsonData> data = JsonData::fromText(text))
        return data->map<M>();
    return std::nullopt;
}

template<JsonMappable M>
[[nodiscard]] std::optional<M> fromJsonText(const QString &text)
{
    return fromJsonText<M>(text.toUtf8());
}

template<JsonMappable M>
[[nodiscard]] QJsonObject toJsonObject(const M &model)
{
    return JsonMap::writeModel(model);
}

template<JsonMappable M>
[[nodiscard]] QByteArray toJsonText(const M &model)
{
    return QJsonDocument(JsonMap::writeModel(model)).toJson(QJsonDocument::Compact);
}

} // namespace JsonMapper
