#include "JsonFields.h"

#include <QJsonArray>
#include <cmath>

JsonFields::JsonFields(QJsonObject object)
    : m_object(std::move(object))
{
}

void JsonFields::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = message;
}

QString JsonFields::text(const QString &key, bool allowEmpty)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        fail(QStringLiteral("\"%1\" is required").arg(key));
        return {};
    }
    if (!value.isString()) {
        fail(QStringLiteral("\"%1\" must be text").arg(key));
        return {};
    }
    const QString result = value.toString();
    if (!allowEmpty && result.trimmed().isEmpty())
        fail(QStringLiteral("\"%1\" must not be empty").arg(key));
    return result;
}

QString JsonFields::textUpTo(const QString &key, qsizetype maxLength, bool allowEmpty)
{
    const QString result = text(key, allowEmpty);
    if (result.size() > maxLength)
        fail(QStringLiteral("\"%1\" must be at most %2 characters").arg(key).arg(maxLength));
    return result;
}

std::optional<QString> JsonFields::optionalText(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        fail(QStringLiteral("\"%1\" must be text").arg(key));
        return std::nullopt;
    }
    return value.toString();
}

bool JsonFields::boolean(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isBool()) {
        fail(QStringLiteral("\"%1\" must be true or false").arg(key));
        return false;
    }
    return value.toBool();
}

QJsonObject JsonFields::object(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (!value.isObject()) {
        fail(QStringLiteral("\"%1\" must be an object").arg(key));
        return {};
    }
    return value.toObject();
}

std::optional<QList<double>> JsonFields::optionalNumbers(const QString &key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        fail(QStringLiteral("\"%1\" must be a list of numbers").arg(key));
        return std::nullopt;
    }
    QList<double> numbers;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isDouble()) {
            fail(QStringLiteral("\"%1\" must be a list of numbers").arg(key));
            return std::nullopt;
        }
        numbers.append(item.toDouble());
    }
    return numbers;
}

QList<double> JsonFields::numbers(const QString &key)
{
    if (!m_object.contains(key) || m_object.value(key).isNull()) {
        fail(QStringLiteral("\"%1\" is required").arg(key));
        return {};
    }
    const std::optional<QList<double>> numbers = optionalNumbers(key);
    if (numbers && numbers->isEmpty())
        fail(QStringLiteral("\"%1\" must list at least one number").arg(key));
    return numbers.value_or(QList<double>());
}

double JsonFields::coordinate(const QString &key, double min, double max)
{
    const QString value = text(key);
    if (!ok())
        return 0;
    bool parsed = false;
    const double number = value.trimmed().toDouble(&parsed);
    if (!parsed || !std::isfinite(number) || number < min || number > max) {
        fail(QStringLiteral("\"%1\" must be a number from %2 to %3").arg(key).arg(min).arg(max));
        return 0;
    }
    return number;
}
