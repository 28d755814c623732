/*
 * Turns launch arguments and messages between instances into a LaunchRequest, and back.
 * fromArguments accepts an empty list, "--push" with exactly one JSON object, or one argument that
 * strictly parses as a URL with a scheme. Any other input fails, and the reason goes to error when
 * it is given. toMessage writes a compact JSON object with one key, and fromMessage accepts only
 * that shape or an empty object, with the same URL checks.
 */
#include "platform/links/LaunchRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QVariantMap> parsePayload(const QString &text)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // Arrays and scalars are rejected as well as malformed JSON.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

} // namespace

std::optional<LaunchRequest> LaunchRequest::fromArguments(const QStringList &arguments, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<LaunchRequest> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    LaunchRequest request;
    // No arguments is a request of kind None, not an error.
    if (arguments.isEmpty())
        return request;

    const QString &first = arguments.constFirst();
    if (first == u"--push") {
        if (arguments.size() != 2)
            return fail(QStringLiteral("--push takes one JSON object"));
        const std::optional<QVariantMap> payload = parsePayload(arguments.at(1));
        if (!payload)
            return fail(QStringLiteral("--push: the payload is not a JSON object"));
        request.kind = Kind::Push;
        request.payload = *payload;
        return request;
    }
    // A lone option such as -x, or two addresses, gets the usage text.
    if (arguments.size() != 1 || first.startsWith(u'-'))
        return fail(QStringLiteral("usage: zuvel [<url> | --push '<json object>']"));

    const QUrl url(first, QUrl::StrictMode);
    // A scheme is required, so a bare host such as example.org, which parses with no scheme, is
    // refused.
    if (!url.isValid() || url.scheme().isEmpty())
        return fail(QStringLiteral("not an address: ") + first);
    request.kind = Kind::Url;
    request.url = url;
    return request;
}

QByteArray LaunchRequest::toMessage() const
{
    QJsonObject object;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Url:
        object.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
        break;
    case Kind::Push:
        object.insert(QStringLiteral("push"), QJsonObject::fromVariantMap(payload));
        break;
    }
    // A request of kind None becomes an empty object.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<LaunchRequest> LaunchRequest::fromMessage(const QByteArray &message)
{
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(message, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    LaunchRequest request;
    // Exactly one key, so an object that carries both url and push, or any extra key, is refused.
    if (object.size() == 1 && object.value(u"url").isString()) {
        request.url = QUrl(object.value(u"url").toString(), QUrl::StrictMode);
        if (!request.url.isValid() || request.url.scheme().isEmpty())
            return std::nullopt;
        request.kind = Kind::Url;
    } else if (object.size() == 1 && object.value(u"push").isObject()) {
        request.kind = Kind::Push;
        request.payload = object.value(u"push").toObject().toVariantMap();
    } else if (!object.isEmpty()) {
        return std::nullopt;
    }
    return request;
}

bool LaunchRequest::isWebLink() const
{
    return kind == Kind::Url && (url.scheme() == u"https" || url.scheme() == u"http");
}
