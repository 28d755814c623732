/*
 * Turns a coordinate into a placemark through the reverse endpoint, with one process-wide store of
 * recent answers shared by every geocoder. reverseGeocode builds the query and a key from it, the
 * base address and the current language, and answers from the store when it holds a fresh entry;
 * otherwise it asks the service and keeps an object answer before handing it on. Both paths end in
 * answer(), which turns an "error" reply into an empty result and anything else into one placemark
 * from placemark().
 */
#include "platform/geo/NominatimReverseGeocoder.h"

#include "platform/geo/GeoServiceError.h"
#include "platform/http/HttpRequest.h"

#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QLocale>
#include <QMutex>

#include <initializer_list>

namespace {

// Returns the first key whose value is non-blank, trimmed; a key that is missing or not a string
// reads as empty and is passed over.
std::optional<QString> firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString text = object.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

QString coordinateText(double degrees)
{
    // Seven decimals, about a centimetre: 47.3769 becomes "47.3769000", so points that agree to
    // seven decimals share one kept answer.
    return QString::number(degrees, 'f', 7);
}

// Empty until a test sets it; defaultBaseUrl() falls back to the compiled-in address while it is
// empty.
QUrl &testingBaseUrl()
{
    static QUrl url;
    return url;
}

// The answers of the latest points, the newest last, by the request that
// brought each (its address and language).
class KeptAnswers
{
public:
    std::optional<QJsonObject> find(const QString &request)
    {
        const QMutexLocker lock(&m_mutex);
        const qint64 now = m_clock.elapsed();
        for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
            if (it->request != request)
                continue;
            // An entry older than keptAnswerSeconds (600 000 ms) is dropped on the spot and
            // reported as missing, so the caller asks the service again; keep() holds at most one
            // entry per request, so the scan can stop here.
            if (now - it->keptAtMs > qint64(NominatimReverseGeocoder::keptAnswerSeconds) * 1000) {
                m_answers.erase(it);
                return std::nullopt;
            }
            return it->answer;
        }
        return std::nullopt;
    }
    void keep(const QString &request, const QJsonObject &answer)
    {
        const QMutexLocker lock(&m_mutex);
        // Removing an older answer for the same request first keeps entries unique and moves this
        // one to the newest end.
        m_answers.removeIf([&request](const Kept &kept) { return kept.request == request; });
        // With 32 kept, the oldest, the first, makes room, so the list never grows past
        // keptAnswers.
        if (m_answers.size() >= NominatimReverseGeocoder::keptAnswers)
            m_answers.removeFirst();
        m_answers.append(Kept{request, answer, m_clock.elapsed()});
    }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_answers.clear();
    }

private:
    struct Kept
    {
        QString request;
        QJsonObject answer;
        qint64 keptAtMs = 0;
    };
    QMutex m_mutex;
    // Started at construction so keptAtMs and now share one monotonic origin, unaffected by
    // changes of the wall clock.
    QElapsedTimer m_clock = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
    QList<Kept> m_answers;
};

KeptAnswers &answersKept()
{
    static KeptAnswers kept;
    return kept;
}

// What the service answered, as the completion is told it.
void answer(const QJsonObject &object, const ReverseGeocoder::Completion &completion)
{
    // Nominatim's way of saying there is nothing at that point.
    if (object.contains(u"error")) {
        completion({}, std::nullopt);
        return;
    }
    completion({NominatimReverseGeocoder::placemark(object)}, std::nullopt);
}

} // namespace

QUrl NominatimReverseGeocoder::defaultBaseUrl()
{
    const QUrl &testing = testingBaseUrl();
    return testing.isEmpty() ? QUrl(QStringLiteral(ZUVEL_GEOCODER_BASE_URL)) : testing;
}

void NominatimReverseGeocoder::setDefaultBaseUrlForTesting(const QUrl &url)
{
    testingBaseUrl() = url;
}

void NominatimReverseGeocoder::forgetAnswersForTesting()
{
    answersKept().clear();
}

NominatimReverseGeocoder::NominatimReverseGeocoder(const QUrl &baseUrl, double timeoutSeconds)
    : m_client(baseUrl, timeoutSeconds)
{
}

NominatimReverseGeocoder::~NominatimReverseGeocoder() = default;

void NominatimReverseGeocoder::cancel()
{
    m_client.cancel();
}

Placemark NominatimReverseGeocoder::placemark(const QJsonObject &answer)
{
    const QJsonObject address = answer.value(u"address").toObject();
    Placemark place;
    // Upper-cased only when present, so a missing code leaves isoCountryCode unset.
    if (const std::optional<QString> code = firstPresent(address, {"country_code"}))
        place.isoCountryCode = code->toUpper();
    place.country = firstPresent(address, {"country"});
    place.locality = firstPresent(address, {"city", "town", "village", "municipality", "hamlet"});
    place.name = firstPresent(answer, {"name"});
    place.thoroughfare = firstPresent(address, {"road", "pedestrian", "footway", "path", "cycleway", "bridleway", "steps"});
    place.subThoroughfare = firstPresent(address, {"house_number"});
    place.subLocality = firstPresent(address, {"suburb", "neighbourhood", "quarter", "city_district", "district", "borough"});
    place.administrativeArea = firstPresent(address, {"state", "state_district", "region"});
    place.postalCode = firstPresent(address, {"postcode"});
    const QString display = answer.value(u"display_name").toString();
    // "A, , B" yields the lines "A" and "B": empty and blank parts are both dropped.
    for (const QString &part : display.split(u',', Qt::SkipEmptyParts)) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            place.addressLines.append(line);
    }
    return place;
}

void NominatimReverseGeocoder::reverseGeocode(const QGeoCoordinate &coordinate, Completion completion)
{
    // An invalid coordinate is never sent; its error still arrives on a later turn through
    // later().
    if (!coordinate.isValid()) {
        m_client.later([completion = std::move(completion)] {
            completion({}, GeoServiceError::make(GeoServiceError::InvalidRequest, QStringLiteral("invalid coordinate")));
        });
        return;
    }

    const QJsonObject query{
        {QStringLiteral("format"), QStringLiteral("jsonv2")},
        {QStringLiteral("lat"), coordinateText(coordinate.latitude())},
        {QStringLiteral("lon"), coordinateText(coordinate.longitude())},
        {QStringLiteral("addressdetails"), QStringLiteral("1")},
    };
    // The answer depends on the point and on the language asked for.
    const QString request = m_client.baseUrl().toString() + u'?'
                            + QString::fromLatin1(HttpRequest::percentEncodedQuery(query)) + u' '
                            + QLocale().bcp47Name();
    // A fresh kept answer is replayed through later(), so the completion never runs before
    // reverseGeocode returns, just as with a request.
    if (std::optional<QJsonObject> known = answersKept().find(request)) {
        m_client.later([completion = std::move(completion), object = std::move(*known)] { answer(object, completion); });
        return;
    }
    m_client.get(QStringLiteral("reverse"), query,
                 [completion = std::move(completion), request](const QJsonValue &value,
                                                               const std::optional<PlatformError> &error) {
                     if (error) {
                         completion({}, error);
                         return;
                     }
                     // Only an object is kept; a failure or an odd answer reaches the completion
                     // without touching the store.
                     if (!value.isObject()) {
                         completion({}, GeoServiceError::make(GeoServiceError::ServiceRefusal,
                                                              QStringLiteral("the geocoder's answer is not a JSON object")));
                         return;
                     }
                     const QJsonObject object = value.toObject();
                     // Kept before it is handed on, so a completion that asks about the same point
                     // again is answered from the store.
                     answersKept().keep(request, object);
                     answer(object, completion);
                 });
}
