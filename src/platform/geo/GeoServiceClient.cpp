#include "platform/geo/GeoServiceClient.h"

#include "platform/geo/GeoServiceError.h"
#include "platform/http/HttpRequest.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcGeoService, "zuvel.platform.geo")

namespace {

HttpClientConfiguration configuration(double timeoutSeconds)
{
    HttpClientConfiguration config;
    // Answers about places and positions are never kept on disk.
    config.requestCachePolicy = HttpClientConfiguration::CachePolicy::ReloadIgnoringLocalCacheData;
    config.timeoutIntervalForRequest = timeoutSeconds;
    config.timeoutIntervalForResource = timeoutSeconds;
    // The app's name and the person's language go with every request
    // (HttpIdentity).
    config.httpAdditionalHeaders = {
        {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
    };
    return config;
}

// For the log only: no address, query or text of Qt's, which may carry a
// place name or a position.
PlatformError geoError(const HttpError &error)
{
    const QString message = QStringLiteral("request failed (%1)").arg(error.code);
    switch (error.fault()) {
    case HttpError::Fault::Network:
        return GeoServiceError::make(GeoServiceError::TransportFailure, message);
    case HttpError::Fault::TimedOut:
        return GeoServiceError::make(GeoServiceError::TimedOut, message);
    case HttpError::Fault::Server:
        return GeoServiceError::make(GeoServiceError::ServiceRefusal, message);
    case HttpError::Fault::Other:
        break;
    }
    // Cancelled, or an address that cannot be used.
    return GeoServiceError::make(error.kind == HttpError::Kind::Transport ? GeoServiceError::TransportFailure
                                                                          : GeoServiceError::InvalidRequest,
                                 message);
}

} // namespace

GeoServiceClient::GeoServiceClient(const QUrl &baseUrl, double timeoutSeconds)
    : m_baseUrl(baseUrl)
    , m_session(configuration(timeoutSeconds))
{
}

GeoServiceClient::~GeoServiceClient() = default;

void GeoServiceClient::get(const QString &endpoint, const QJsonObject &query, Handler handler)
{
    QUrl url = m_baseUrl.resolved(QUrl(endpoint));
    url.setQuery(QString::fromLatin1(HttpRequest::percentEncodedQuery(query)), QUrl::StrictMode);
    const HttpRequest request(QByteArrayLiteral("GET"), url.toString(QUrl::FullyEncoded));
    m_session.responseJSON(request, true, [handler = std::move(handler)](const HttpResponse &response) {
        if (response.error) {
            // Only codes: the address and Qt's error text carry the query
            // (a place name or a position).
            qCDebug(lcGeoService) << "request failed:" << response.statusCode.value_or(0)
                                  << response.error->code;
            handler(QJsonValue(), geoError(*response.error));
            return;
        }
        handler(response.json, std::nullopt);
    });
}

void GeoServiceClient::later(std::function<void()> work)
{
    ++m_waiting;
    // The session is the context: work dies with the client.
    QTimer::singleShot(0, &m_session, [this, generation = m_generation, work = std::move(work)] {
        if (generation != m_generation)
            return;
        --m_waiting;
        work();
    });
}

void GeoServiceClient::cancel()
{
    ++m_generation;
    m_waiting = 0;
    m_session.cancelAll();
}

int GeoServiceClient::pendingRequestCount() const
{
    return m_session.pendingRequestCount() + m_waiting;
}
