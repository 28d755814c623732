#include "platform/geo/NominatimReverseGeocoder.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(lcGeo, "zuvel.platform.geo")

namespace {

const QString errorDomain = QStringLiteral("kCLErrorDomain");
constexpr int geocodeFailCode = 8;

PlatformError failure(const QString &message)
{
    return PlatformError{errorDomain, geocodeFailCode, message};
}

} // namespace

QUrl NominatimReverseGeocoder::defaultBaseUrl()
{
    return QUrl(QStringLiteral(ZUVEL_GEOCODER_BASE_URL));
}

NominatimReverseGeocoder::NominatimReverseGeocoder(QNetworkAccessManager *manager, const QUrl &baseUrl)
    : m_manager(manager)
    , m_baseUrl(baseUrl)
{
}

NominatimReverseGeocoder::~NominatimReverseGeocoder()
{
    // A geocoder released before its answer stops the request; its
    // completion is not called.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_pending)) {
        if (!reply)
            continue;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void NominatimReverseGeocoder::reverseGeocode(const QGeoCoordinate &coordinate, Completion completion)
{
    if (!coordinate.isValid() || !m_manager) {
        const PlatformError error = failure(coordinate.isValid() ? QStringLiteral("no network access")
                                                                 : QStringLiteral("invalid coordinate"));
        // No context object: the completion may release this geocoder.
        QTimer::singleShot(0, [completion = std::move(completion), error] { completion({}, error); });
        return;
    }

    QUrl url = m_baseUrl.resolved(QUrl(QStringLiteral("reverse")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("lat"), QString::number(coordinate.latitude(), 'f', 7));
    query.addQueryItem(QStringLiteral("lon"), QString::number(coordinate.longitude(), 'f', 7));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    url.setQuery(query);

    QNetworkRequest request(url);
    // Nominatim services ask every client to name itself.
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Zuvel/%1").arg(QCoreApplication::applicationVersion()));
    request.setRawHeader("Accept-Language", QLocale().name().replace(u'_', u'-').toLatin1());
    request.setTransferTimeout(timeoutMs);

    QNetworkReply *reply = m_manager->get(request);
    m_pending.append(reply);
    // The reply, not the geocoder, carries the connection: the completion
    // may release the geocoder while it runs.
    QPointer<NominatimReverseGeocoder> self(this);
    connect(reply, &QNetworkReply::finished, reply, [self, reply, completion = std::move(completion)] {
        reply->deleteLater();
        if (!self)
            return;
        self->m_pending.removeAll(reply);
        if (reply->error() != QNetworkReply::NoError) {
            // Qt's error text quotes the address, and with it the position.
            qCDebug(lcGeo) << "reverse geocoding failed:" << reply->error();
            completion({}, failure(QStringLiteral("the geocoder could not be reached (network error %1)")
                                       .arg(int(reply->error()))));
            return;
        }
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            completion({}, failure(QStringLiteral("the geocoder's answer is not a JSON object")));
            return;
        }
        const QJsonObject answer = doc.object();
        if (answer.contains(u"error")) {
            completion({}, std::nullopt);
            return;
        }
        const QJsonObject address = answer.value(u"address").toObject();
        Placemark place;
        const QString code = address.value(u"country_code").toString().trimmed();
        if (!code.isEmpty())
            place.isoCountryCode = code.toUpper();
        place.country = address.value(u"country").toString();
        for (const char *key : {"city", "town", "village", "hamlet"}) {
            place.locality = address.value(QLatin1String(key)).toString();
            if (!place.locality.isEmpty())
                break;
        }
        place.name = answer.value(u"name").toString();
        const QString display = answer.value(u"display_name").toString();
        if (!display.isEmpty()) {
            for (const QString &part : display.split(u',', Qt::SkipEmptyParts))
                place.addressLines.append(part.trimmed());
        }
        completion({place}, std::nullopt);
    });
}
