#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Settings a client object (HttpSession) is made from: cache policy, the two
// time-outs and headers added to every request of that client.
struct HttpClientConfiguration
{
    enum class CachePolicy {
        UseProtocolCachePolicy,           // what the protocol's headers say
        ReloadIgnoringLocalCacheData,     // always the network
        ReturnCacheDataElseLoad,          // cache first
    };

    CachePolicy requestCachePolicy = CachePolicy::UseProtocolCachePolicy;
    // A request is given up when no data has moved for this long.
    double timeoutIntervalForRequest = 60.0;
    // Any transfer is given up when it has taken this long in all.
    double timeoutIntervalForResource = 7.0 * 24 * 3600;
    // Set on each request before its own headers (which win on a clash).
    QList<QPair<QByteArray, QByteArray>> httpAdditionalHeaders;

    [[nodiscard]] static HttpClientConfiguration defaultConfiguration() { return {}; }
};
