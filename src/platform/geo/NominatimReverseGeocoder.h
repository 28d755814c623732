#pragma once

#include "platform/foundation/ReverseGeocoder.h"
#include "platform/geo/GeoServiceClient.h"

#include <QJsonObject>
#include <QUrl>

// Reverse geocoding through a Nominatim-compatible HTTP service:
// GET <base>reverse?addressdetails=1&format=jsonv2&lat=…&lon=….
// The answer's "address" object fills the placemark (see placemark()),
// "display_name" its address lines. An answer with "error" (nothing at that
// point) gives no placemark and no error; a transport failure, an HTTP error
// or an answer that is not a JSON object gives a GeoServiceError. Releasing
// the geocoder, or cancel(), drops its open requests.
//
// The service's answers for the latest points are kept for the process
// (keptAnswers of them, each for keptAnswerSeconds), shared by every
// geocoder: a point asked about again (a screen asks for the address of
// the point the map rests on, then for its country) is answered from them,
// later as ever, without another request. The public services' usage
// policies ask for that; their limit is about one request a second. A
// failure is not kept.
class NominatimReverseGeocoder final : public ReverseGeocoder
{
public:
    static constexpr int keptAnswers = 32;
    static constexpr int keptAnswerSeconds = 10 * 60;

    // The compiled-in service address.
    [[nodiscard]] static QUrl defaultBaseUrl();
    // Tests only: the address defaultBaseUrl() gives from then on (the
    // server of an end-to-end test); an empty address restores the
    // compiled-in one.
    static void setDefaultBaseUrlForTesting(const QUrl &url);
    // Tests only: forgets the answers kept so far, so that a point may be
    // answered otherwise.
    static void forgetAnswersForTesting();

    explicit NominatimReverseGeocoder(const QUrl &baseUrl = defaultBaseUrl(),
                                      double timeoutSeconds = GeoServiceClient::defaultTimeoutSeconds);
    ~NominatimReverseGeocoder() override;
    Q_DISABLE_COPY_MOVE(NominatimReverseGeocoder)

    void reverseGeocode(const QGeoCoordinate &coordinate, Completion completion) override;
    void cancel();

    // One placemark from a Nominatim answer object (jsonv2, with address
    // details). Each part is the first non-blank of its keys:
    // thoroughfare road, pedestrian, footway, path, cycleway, bridleway, steps;
    // subThoroughfare house_number; subLocality suburb, neighbourhood,
    // quarter, city_district, district, borough; locality city, town,
    // village, municipality, hamlet; administrativeArea state,
    // state_district, region; postalCode postcode; country country;
    // isoCountryCode country_code (upper case). name is the answer's "name".
    [[nodiscard]] static Placemark placemark(const QJsonObject &answer);

private:
    GeoServiceClient m_client;
};
