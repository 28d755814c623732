#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

#include "platform/foundation/JsonMapper.h"
#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"

// The outcome of one request handed to a JSON answer handler. On failure the
// HTTP status and the raw body are still here when the server sent them. An
// answer cut short after its status line (the connection lost, or no more
// of it in time) keeps that status and its head, but no body: it fails as
// the transport did (HttpError::Kind::Transport), and its status is still
// the server's word on the request.
struct HttpResponse
{
    HttpRequest request;                        // the last request sent (adapted)
    std::optional<int> statusCode;              // absent without a final status line
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> data;             // absent without a whole HTTP answer
    std::optional<HttpError> error;             // absent on success
    QJsonValue json;                            // the parsed body on success (null for an empty 204/205)
    // On success, for a request that reads its JSON text (readsJsonText): a
    // body that is a JSON object, read by the mapper's own reader; json is
    // then undefined. Any other body is in json as above.
    std::optional<JsonData> object;

    [[nodiscard]] bool isSuccess() const { return !error.has_value(); }
};
