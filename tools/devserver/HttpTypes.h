#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <functional>

// One parsed HTTP request as the server received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray rawPath;                      // percent-encoded, as sent, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;

    [[nodiscard]] QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};

// The answer to one request.
struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QByteArray cacheControl = "no-store"; // API answers are never kept; map tiles are
};

// Where the answer to one request goes. A handler calls it exactly once, on the
// server's thread, at once or after slow work; an answer for a client that has
// gone by then is dropped.
using HttpResponder = std::function<void(HttpResponse)>;
