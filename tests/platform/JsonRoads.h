#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QByteArray>
#include <QCborValue>
#include <QDataStream>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

// What the two roads of reading JSON text are compared by: a model that
// binds every kind the mapper reads, and fingerprints that tell apart what
// an equality would not (-0 and +0, a double and an integer of the same
// value, a null and an empty text).

struct Item
{
    QString name = QStringLiteral("unnamed");
    void mapping(JsonMap &map) { map.bind("name", name); }
};

struct Probe
{
    QString text;
    bool flag = false;
    int count = -1;
    qint64 big = -1;
    double ratio = -1;
    std::optional<QString> maybeText;
    std::optional<double> maybeRatio;
    std::optional<qint64> maybeBig;
    std::optional<Item> item;
    std::optional<QList<Item>> items;
    QList<double> numbers;
    QStringList words;
    QJsonObject dictionary;
    QString escapedKey;
    QString dynamicKey;

    void mapping(JsonMap &map)
    {
        static const QString nonAsciiKey = QStringLiteral("t\u00e9xt");
        map.bind(nonAsciiKey, dynamicKey);
        map.bind("text", text);
        map.bind("flag", flag);
        map.bind("count", count);
        map.bind("big", big);
        map.bind("ratio", ratio);
        map.bind("maybeText", maybeText);
        map.bind("maybeRatio", maybeRatio);
        map.bind("maybeBig", maybeBig);
        map.bind("item", item);
        map.bind("items", items);
        map.bind("numbers", numbers);
        map.bind("words", words);
        map.bind("dictionary", dictionary);
        map.bind("key_x", escapedKey);
    }
};

// The value as it is: integers and doubles apart, doubles by their bits,
// texts and keys by their UTF-16 units, keys in their order.
inline void writeJsonBits(QDataStream &out, const QJsonValue &value)
{
    out << quint8(value.type());
    switch (value.type()) {
    case QJsonValue::Bool:
        out << value.toBool();
        break;
    case QJsonValue::Double:
        if (const QCborValue number = QCborValue::fromJsonValue(value); number.isInteger())
            out << true << number.toInteger();
        else
            out << false << value.toDouble();
        break;
    case QJsonValue::String:
        out << value.toString();
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        out << qint64(array.size());
        for (const QJsonValue &element : array)
            writeJsonBits(out, element);
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        out << qint64(object.size());
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            out << it.key();
            writeJsonBits(out, it.value());
        }
        break;
    }
    default:
        break;
    }
}

inline QByteArray jsonBits(const QJsonValue &value)
{
    QByteArray bits;
    QDataStream out(&bits, QIODevice::WriteOnly);
    writeJsonBits(out, value);
    return bits;
}

inline QByteArray jsonBits(const QJsonObject &object)
{
    return jsonBits(QJsonValue(object));
}

// Every field of the model, doubles by their bits, null texts apart from
// empty ones.
inline QByteArray probeBits(const Probe &p)
{
    QByteArray bits;
    QDataStream out(&bits, QIODevice::WriteOnly);
    const auto item = [&out](const Item &i) { out << i.name; };
    out << p.text << p.flag << p.count << p.big << p.ratio;
    out << p.maybeText.has_value() << p.maybeText.value_or(QString());
    out << p.maybeRatio.has_value() << p.maybeRatio.value_or(0.0);
    out << p.maybeBig.has_value() << p.maybeBig.value_or(0);
    out << p.item.has_value();
    if (p.item)
        item(*p.item);
    out << p.items.has_value() << qint64(p.items ? p.items->size() : -1);
    if (p.items) {
        for (const Item &i : *p.items)
            item(i);
    }
    out << p.numbers.size();
    for (double d : p.numbers)
        out << d;
    out << p.words << jsonBits(p.dictionary) << p.escapedKey << p.dynamicKey;
    return bits;
}
