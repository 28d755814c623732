#pragma once

#include "platform/geo/GeoServiceClient.h"
#include "platform/geo/PlaceAutocomplete.h"

#include <QJsonObject>
#include <QUrl>

// Place suggestions from a Photon-compatible HTTP service:
// GET <base>api?lang=…&limit=…&q=…, answered with a GeoJSON
// FeatureCollection. A blank query is answered with no suggestions and
// without asking the service. An answer without a "features" list is a
// service refusal; a feature that names nothing is skipped.
class PhotonPlaceAutocomplete final : public PlaceAutocomplete
{
public:
    static constexpr int defaultLimit = 8;

    // The compiled-in service address.
    [[nodiscard]] static QUrl defaultBaseUrl();
    // Tests only: the address defaultBaseUrl() gives from then on (the
    // server of an end-to-end test); an empty address restores the
    // compiled-in one.
    static void setDefaultBaseUrlForTesting(const QUrl &url);
    // The user's language when the service offers it (en, de, fr, it),
    // else "default": the names as they are written locally.
    [[nodiscard]] static QString defaultLanguage();

    explicit PhotonPlaceAutocomplete(const QUrl &baseUrl = defaultBaseUrl(), const QString &language = defaultLanguage(),
                                     int limit = defaultLimit,
                                     double timeoutSeconds = GeoServiceClient::defaultTimeoutSeconds);
    ~PhotonPlaceAutocomplete() override;
    Q_DISABLE_COPY_MOVE(PhotonPlaceAutocomplete)

    void findAutocompletePredictions(const QString &query, Completion completion) override;
    void cancel() override;

    // The suggestion a GeoJSON feature makes; absent when it names nothing.
    // Primary text: "name", else "street" and "housenumber". Secondary text:
    // the street (when the name is primary), "locality", "district", "city",
    // "state" and "country", each once, joined with ", ". The identifier is
    // "osm_type" (N, W or R) followed by "osm_id".
    [[nodiscard]] static std::optional<AutocompletePrediction> prediction(const QJsonObject &feature);

private:
    GeoServiceClient m_client;
    QString m_language;
    int m_limit;
};
