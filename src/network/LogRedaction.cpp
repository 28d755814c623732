/*
 * Builds log text with secret values masked. describe runs a JSON value through redact, while
 * describeHeaders and describeUrl mask by key. All three rely on isSecretKey, which compares the
 * lower-cased key against a fixed set.
 */
#include "network/LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

QJsonValue redact(const QJsonValue &value)
{
    // A secret key's whole value is replaced, even an object or array; other values are searched
    // recursively, so nested secrets are masked too.
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (LogRedaction::isSecretKey(it.key()))
                it.value() = kRedacted;
            else
                it.value() = redact(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = redact(array.at(i));
        return array;
    }
    return value;
}

} // namespace

bool LogRedaction::isSecretKey(const QString &key)
{
    static const QSet<QString> secrets{
        QStringLiteral("password"),      QStringLiteral("current_password"), QStringLiteral("new_password"),
        QStringLiteral("otp"),           QStringLiteral("code"),             QStringLiteral("refresh_token"),
        QStringLiteral("access_token"),  QStringLiteral("id_token"),         QStringLiteral("token"),
        QStringLiteral("device_token"),  QStringLiteral("authorization"),
    };
    // Lower-casing makes the check case-insensitive, e.g. "Authorization" and "PASSWORD" both
    // match.
    return secrets.contains(key.toLower());
}

QString LogRedaction::describe(const QJsonValue &value)
{
    const QJsonValue clean = redact(value);
    if (clean.isObject())
        return QString::fromUtf8(QJsonDocument(clean.toObject()).toJson(QJsonDocument::Compact));
    if (clean.isArray())
        return QString::fromUtf8(QJsonDocument(clean.toArray()).toJson(QJsonDocument::Compact));
    if (clean.isNull() || clean.isUndefined())
        return QStringLiteral("nil");
    return clean.toVariant().toString();
}

QString LogRedaction::describeHeaders(const QMap<QString, QString> &headers)
{
    QStringList parts;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        parts << QStringLiteral("\"%1\": \"%2\"").arg(it.key(), isSecretKey(it.key()) ? kRedacted : it.value());
    // Entries come in QMap key order, written as ["Accept": "application/json", ...].
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString LogRedaction::describeUrl(const QString &urlString)
{
    const qsizetype q = urlString.indexOf(u'?');
    if (q < 0)
        return urlString;
    // Keys are percent-decoded before the check, so "%74oken=x" is masked as "token"; a pair
    // without "=" is left as it is.
    QStringList pairs = urlString.mid(q + 1).split(u'&');
    for (QString &pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString key = QUrl::fromPercentEncoding((eq < 0 ? pair : pair.left(eq)).toUtf8());
        if (eq >= 0 && isSecretKey(key))
            pair = pair.left(eq + 1) + kRedacted;
    }
    return urlString.left(q + 1) + pairs.join(u'&');
}
