#pragma once

#include "platform/geo/GeoServiceError.h"
#include "support/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <optional>

// An address on 127.0.0.1 where nothing listens: connecting is refused.
inline QString refusingBaseUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

// The wire form of the first request with this path.
inline QByteArray rawQueryOf(const LoopbackHttpServer &server, const QByteArray &path)
{
    const QList<RecordedRequest> sent = server.requests("GET", path);
    return sent.isEmpty() ? QByteArray() : sent.first().query;
}

// How a geocoding answer failed, as the rows name it.
enum class Failure { None, Transport, Refusal, Invalid };
Q_DECLARE_METATYPE(Failure)

inline Failure failureOf(const std::optional<PlatformError> &error)
{
    if (!error)
        return Failure::None;
    if (GeoServiceError::isTransportFailure(*error))
        return Failure::Transport;
    return error->code == GeoServiceError::InvalidRequest ? Failure::Invalid : Failure::Refusal;
}

inline QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
