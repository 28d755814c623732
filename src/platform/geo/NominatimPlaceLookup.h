#pragma once

#include "platform/geo/GeoServiceClient.h"
#include "platform/geo/PlaceLookup.h"

#include <QJsonObject>
#include <QUrl>

// Place lookup through a Nominatim-compatible HTTP service:
// GET <base>lookup?format=jsonv2&osm_ids=N123, answered with a list of
// places (empty when the service knows none). An identifier that is not of
// the N123 form is refused without a request; an answer that is not a list,
// or whose place has no usable coordinate, is a service refusal.
class NominatimPlaceLookup final : public PlaceLookup
{
public:
    // The compiled-in service address (the reverse geocoder's).
    [[nodiscard]] static QUrl defaultBaseUrl();

    explicit NominatimPlaceLookup(const QUrl &baseUrl = defaultBaseUrl(),
                                  double timeoutSeconds = GeoServiceClient::defaultTimeoutSeconds);
    ~NominatimPlaceLookup() override;
    Q_DISABLE_COPY_MOVE(NominatimPlaceLookup)

    void lookUpPlaceID(const QString &placeID, Completion completion) override;
    void cancel() override;

    // The place an answer entry describes; absent without a usable "lat" and
    // "lon". The name is "name", else the first part of "display_name".
    [[nodiscard]] static std::optional<Place> place(const QString &placeID, const QJsonObject &entry);

private:
    GeoServiceClient m_client;
};
