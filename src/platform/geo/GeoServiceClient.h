#pragma once

#include "platform/foundation/PlatformError.h"
#include "platform/http/HttpSession.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The HTTP side the geocoding and places clients share: GET
// <base><endpoint>?<query> on the app's network access manager, every query
// value percent-escaped, with the app's identity (HttpIdentity: naming the
// app and asking for the user's language), with a time-out. Each request's handler runs exactly
// once, later, on the calling thread, with the JSON answer or a
// GeoServiceError; the handler may destroy the client. cancel() and the
// destructor drop whatever is in flight: those handlers never run.
class GeoServiceClient
{
public:
    using Handler = std::function<void(const QJsonValue &answer, const std::optional<PlatformError> &error)>;

    static constexpr double defaultTimeoutSeconds = 15.0;

    explicit GeoServiceClient(const QUrl &baseUrl, double timeoutSeconds = defaultTimeoutSeconds);
    ~GeoServiceClient();
    Q_DISABLE_COPY_MOVE(GeoServiceClient)

    [[nodiscard]] const QUrl &baseUrl() const { return m_baseUrl; }

    void get(const QString &endpoint, const QJsonObject &query, Handler handler);
    // Runs work on a later turn of the event loop unless cancelled first;
    // for answers known without asking the service.
    void later(std::function<void()> work);
    void cancel();
    [[nodiscard]] int pendingRequestCount() const;

private:
    QUrl m_baseUrl;
    HttpSession m_session;
    quint64 m_generation = 0;
    int m_waiting = 0;
};
