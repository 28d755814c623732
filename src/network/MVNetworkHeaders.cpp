/*
 * Builds the standard request headers. toDictionary reads the stored user token and device id from
 * MVDataHandler on each call, and every Authorization value gets the kScheme prefix through
 * makeOAuth. The Channel is filled from the main bundle's info dictionary and the clock when the
 * one-argument constructor runs.
 */
#include "network/MVNetworkHeaders.h"

#include <QDateTime>
#include <QJsonObject>
#include <QSysInfo>

#include "core/MVDataHandler.h"
#include "core/TokenManager.h"
#include "platform/foundation/Bundle.h"

namespace {

const QString kScheme = QStringLiteral("QVX ");

QString makeOAuth(const QString &token)
{
    return kScheme + token;
}

} // namespace

MVNetworkHeaders::MVNetworkHeaders(const QString &requestName)
    : MVNetworkHeaders(requestName, makeChannel())
{
}

MVNetworkHeaders::MVNetworkHeaders(const QString &requestName, Channel channel)
    : m_requestName(requestName)
    , m_channel(std::move(channel))
{
}

Channel MVNetworkHeaders::makeChannel()
{
    const QJsonObject info = Bundle::main().infoDictionary();
    Channel channel;
    channel.appVersion = info.value(QStringLiteral("CFBundleShortVersionString")).toString();
    channel.buildVersion = info.value(QStringLiteral("CFBundleVersion")).toString();
    // Seconds since the epoch at construction, as decimal text.
    channel.timeStamp = QString::number(QDateTime::currentSecsSinceEpoch());
    channel.systemVersion = QSysInfo::productVersion();
    return channel;
}

QString MVNetworkHeaders::oAuth() const
{
    const std::optional<QString> token = TokenManager::token(TokenKey::authToken);
    // Unlike toDictionary, this reads the token from TokenManager.
    return token ? makeOAuth(*token) : QString();
}

bool MVNetworkHeaders::isSessionAuthorization(const QString &value)
{
    // There must be text after the prefix: the bare prefix is rejected, and so is any other
    // scheme.
    return value.size() > kScheme.size() && value.startsWith(kScheme);
}

QMap<QString, QString> MVNetworkHeaders::toDictionary() const
{
    const QString token = MVDataHandler::shared().userToken().value_or(QString());
    const QString deviceId = MVDataHandler::shared().getDeviceId();

    QMap<QString, QString> headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Accept"), QStringLiteral("application/json"));
    // An empty stored token leaves the header out, so the bare prefix is never sent.
    if (!token.isEmpty())
        headers.insert(authorisationKey(), makeOAuth(token));
    if (!deviceId.isEmpty())
        headers.insert(QStringLiteral("X-Device-Id"), deviceId);
    return headers;
}
