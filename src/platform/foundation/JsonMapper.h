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
#include <utility>
#include <vector>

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

class JsonTextDocument; // a parsed JSON text (JsonMapper.cpp)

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
    explicit JsonMap(const QJsonObject &object)
        : m_source{nullptr, 0, QJsonValue(QJsonValue::Undefined)}, m_object(object),
          m_direction(Direction::FromJson)
    {
    }
    // Reading from an object value of either kind.
    explicit JsonMap(const JsonSource &object);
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
        return decodeNode(source, out);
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

    void bind(JsonKey key, QString &field)
    {
        if (isReading())
            readText(key, field);
        else
            m_object.insert(key.toString(), field);
    }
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
            if (decode(member(key), value))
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
        JsonMap map(object);
        model.mapping(map);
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

    // Parsed text for fromJsonText(); null when this parser does not accept
    // the text (Qt's parser then decides).
    [[nodiscard]] static std::shared_ptr<const JsonTextDocument> parseText(const QByteArray &text);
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

    static bool decodeNode(const JsonSource &source, QString &out);
    static bool decodeNode(const JsonSource &source, bool &out);
    static bool decodeNode(const JsonSource &source, int &out);
    static bool decodeNode(const JsonSource &source, qint64 &out);
    static bool decodeNode(const JsonSource &source, double &out);
    template<typename V>
    static bool decodeNode(const JsonSource &source, V &out)
    {
        return decode(toJsonValue(source), out);
    }

    [[nodiscard]] const Entry *find(JsonKey key) const;
    // Text read straight from the object, without an intermediate QJsonValue.
    void readText(JsonKey key, QString &field) const;

    template<typename V>
    void scalar(JsonKey key, V &field)
    {
        if (isReading())
            decode(member(key), field);
        else
            m_object.insert(key.toString(), encode(field));
    }

    template<JsonMappable M>
    static QList<M> readModels(const JsonSource &array)
    {
        QList<M> list;
        const qsizetype size = arraySize(array);
        list.reserve(size);
        for (qsizetype i = 0; i < size; ++i) {
            const JsonSource element = arrayAt(array, i);
            if (isObject(element))
                list.append(readModel<M>(element));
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

    JsonSource m_source; // reading a parsed text: the object node
    mutable QJsonObject m_object;
    Direction m_direction;
    mutable bool m_objectMade = false;
    // Reading a QJsonObject: its members sorted by key, made on the first
    // lookup. One pass over the object and a binary search per binding is
    // several times faster than a QJsonObject::value() per binding.
    mutable std::vector<Entry> m_entries;
    mutable bool m_indexed = false;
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
    if (const std::shared_ptr<const JsonTextDocument> document = JsonMap::parseText(text)) {
        const JsonSource root = JsonMap::rootOf(*document);
        if (!JsonMap::isObject(root))
            return std::nullopt;
        return JsonMap::readModel<M>(root);
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return JsonMap::readModel<M>(document.object());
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
