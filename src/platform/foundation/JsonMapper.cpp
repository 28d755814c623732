#include "platform/foundation/JsonMapper.h"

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

QJsonValue JsonMap::lookup(JsonKey key) const
{
    const Entry *entry = find(key);
    if (!entry)
        return QJsonValue(QJsonValue::Undefined);
    return (m_object.constBegin() + entry->index).value();
}

void JsonMap::readText(JsonKey key, QString &field) const
{
    const Entry *entry = find(key);
    if (!entry)
        return;
    const QJsonValueConstRef value = (m_object.constBegin() + entry->index).value();
    if (value.isString())
        field = value.toString();
}
