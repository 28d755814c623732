#include "network/TokenRefresh.h"

#include <QJsonObject>

#include "core/DeviceRepository.h"
#include "core/Repository.h"

HttpRequest TokenRefresh::request(const QString &address, const QString &refreshToken)
{
    const QVariant email = Repository::device().objectForKey(Repository::DeviceSpecific::email);
    const QJsonObject body{
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("email"), email.isValid() ? QJsonValue::fromVariant(email) : QJsonValue(QJsonValue::Null)},
    };
    return HttpRequest::make("POST", address, body, HttpRequest::ParameterEncoding::JsonBody);
}

std::optional<TokenRefresh::TokenPair> TokenRefresh::tokenPair(const HttpResponse &response)
{
    if (!response.isSuccess() || !response.json.isObject())
        return std::nullopt;
    const QJsonValue data = response.json.toObject().value(QStringLiteral("data"));
    const QJsonValue access = data.toObject().value(QStringLiteral("access_token"));
    const QJsonValue refresh = data.toObject().value(QStringLiteral("refresh_token"));
    if (!data.isObject() || !access.isString() || !refresh.isString())
        return std::nullopt;
    return TokenPair{access.toString(), refresh.toString()};
}

bool TokenRefresh::gotNoAnswer(const HttpResponse &response)
{
    return response.error.has_value() && !response.statusCode.has_value();
}
