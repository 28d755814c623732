/*
 * Reads typed values out of one JSON object. Each reader returns a harmless default (empty text,
 * false, an empty object or list, zero) when the field is absent or of the wrong kind, and records
 * the problem through fail. A handler can therefore read everything, check ok() once, and report
 * the first field that went wrong.
 */
#include "JsonFields.h"

#include <QJsonArray>
#include <cmath>

JsonFields::JsonFields(QJsonObject object)
    : m_object(std::move(object))
{
}

void JsonFields::fail(const QString &message)
{
    // Later failures are ignored, so the message names the first bad field read, not the last.
    if (m_error.isEmpty())
        m_error = message;
}

QString JsonFields::text(const Field &field, bool allowEmpty)
{
    const QJsonValue value = m_object.value(field.key);
    if (value.isUndefined() || value.isNull()) {
        fail(field.missing());
        return {};
    }
    if (!value.isString()) {
        fail(field.unreadable());
        return {};
    }
    const QString result = value.toString();
    // A text of only spaces counts as missing, yet it is still returned untrimmed; callers trim it
    // themselves.
    if (!allowEmpty && result.trimmed().isEmpty())
        fail(field.missing());
    return result;
}

QString JsonFields::textUpTo(const Field &field, qsizetype maxLength, bool allowEmpty)
{
    const QString result = text(field, allowEmpty);
    if (result.size() > maxLength)
        fail(field.tooLong(maxLength));
    return result;
}

std::optional<QString> JsonFields::optionalText(const Field &field)
{
    const QJsonValue value = m_object.value(field.key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        fail(field.unreadable());
        return std::nullopt;
    }
    return value.toString();
}

bool JsonFields::boolean(const Field &field)
{
    const QJsonValue value = m_object.value(field.key);
    // A missing key yields an undefined value, so an absent boolean is reported as unreadable, not
    // missing.
    if (!value.isBool()) {
        fail(field.unreadable());
        return false;
    }
    return value.toBool();
}

QJsonObject JsonFields::object(const Field &field)
{
    const QJsonValue value = m_object.value(field.key);
    if (!value.isObject()) {
        fail(field.unreadable());
        return {};
    }
    return value.toObject();
}

std::optional<QList<double>> JsonFields::optionalNumbers(const Field &field)
{
    const QJsonValue value = m_object.value(field.key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        fail(field.unreadable());
        return std::nullopt;
    }
    QList<double> numbers;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isDouble()) {
            fail(field.unreadable());
            return std::nullopt;
        }
        numbers.append(item.toDouble());
    }
    return numbers;
}

QList<double> JsonFields::numbers(const Field &field)
{
    if (!m_object.contains(field.key) || m_object.value(field.key).isNull()) {
        fail(field.missing());
        return {};
    }
    const std::optional<QList<double>> numbers = optionalNumbers(field);
    // A present but empty [] gets the same message as an absent key; a non-array was already
    // reported as unreadable.
    if (numbers && numbers->isEmpty())
        fail(field.missing());
    return numbers.value_or(QList<double>());
}

double JsonFields::coordinate(const Field &field, double min, double max)
{
    const QString value = text(field);
    // ok() covers the whole object, so once any earlier read has failed this returns 0 without
    // parsing.
    if (!ok())
        return 0;
    bool parsed = false;
    const double number = value.trimmed().toDouble(&parsed);
    // Infinite or NaN results and values outside the bounds are all refused alike, e.g. a
    // longitude text of "-200" against [-180, 180].
    if (!parsed || !std::isfinite(number) || number < min || number > max) {
        fail(field.unreadable());
        return 0;
    }
    return number;
}
