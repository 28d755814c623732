/*
 * Builds an HttpRequest from a method, an address string, headers and an optional body. make()
 * sets the given headers first, then puts the parameters either into the address or into a compact
 * JSON body. For the address, keys are sorted and nested arrays and objects are flattened into
 * "key[]" and "key[sub]" pairs, each percent-encoded. Header names are matched regardless of case,
 * so each name holds one entry.
 */
#include "platform/http/HttpRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

QByteArray escape(const QString &text)
{
    // Everything but the unreserved characters, so "+", "&", "=" and blanks
    // arrive as the sender meant them.
    return QUrl::toPercentEncoding(text);
}

QString scalarText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        // Booleans travel as "1" and "0", not "true" and "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A whole number prints without a fraction (3.0 gives "3"); anything else gets 17
        // significant digits, enough to read back the same double.
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return {};  // null and undefined travel as an empty value
    }
}

// Recurses down to scalars: {"a":[1,2]} gives "a%5B%5D=1" and "a%5B%5D=2". An empty array or
// object adds no pair at all.
void appendPairs(QList<QByteArray> &out, const QString &key, const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array)
            appendPairs(out, key + QStringLiteral("[]"), item);
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Sub-keys sorted, so {"f":{"y":1,"x":2}} yields f[x] before f[y].
        std::sort(keys.begin(), keys.end());
        for (const QString &sub : std::as_const(keys))
            appendPairs(out, key + u'[' + sub + u']', object.value(sub));
        return;
    }
    out.append(escape(key) + '=' + escape(scalarText(value)));
}

} // namespace

HttpRequest::HttpRequest(QByteArray method, const QString &urlString)
    : m_method(std::move(method))
    , m_urlString(urlString)
{
}

QByteArray HttpRequest::percentEncodedQuery(const QJsonObject &parameters)
{
    QStringList keys = parameters.keys();
    std::sort(keys.begin(), keys.end());
    QList<QByteArray> pairs;
    for (const QString &key : std::as_const(keys))
        appendPairs(pairs, key, parameters.value(key));
    return pairs.join('&');
}

HttpRequest HttpRequest::make(const QByteArray &method, const QString &urlString,
                              const std::optional<QJsonObject> &parameters,
                              ParameterEncoding encoding,
                              const QList<QPair<QByteArray, QByteArray>> &headers)
{
    HttpRequest request(method, urlString);
    // A name given twice keeps its last value, because setHeader() overwrites.
    for (const auto &[name, value] : headers)
        request.setHeader(name, value);
    if (!parameters)
        return request;

    if (encoding == ParameterEncoding::UrlQuery) {
        const QByteArray query = percentEncodedQuery(*parameters);
        // When no pair comes out, the address is left without a stray "?".
        if (!query.isEmpty()) {
            const QChar joiner = urlString.contains(u'?') ? u'&' : u'?';
            request.m_urlString = urlString + joiner + QString::fromLatin1(query);
        }
    } else {
        request.m_body = QJsonDocument(*parameters).toJson(QJsonDocument::Compact);
        // A Content-Type the caller gave, in any letter case, is kept.
        if (!request.header("Content-Type"))
            request.setHeader("Content-Type", "application/json");
    }
    return request;
}

QUrl HttpRequest::url() const
{
    return QUrl(m_urlString, QUrl::StrictMode);
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // An existing entry keeps its spelling and place; only its value changes.
    for (auto &entry : m_headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray &name)
{
    m_headers.removeIf([&](const auto &entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}
