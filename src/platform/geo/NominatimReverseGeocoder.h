#pragma once

#include "platform/foundation/ReverseGeocoder.h"

#include <QObject>
#include <QList>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Reverse geocoding through a Nominatim-compatible HTTP service:
// GET <base>reverse?format=jsonv2&lat=…&lon=…&addressdetails=1.
// The answer's "address"."country_code" becomes the placemark's ISO country
// code (upper case), "display_name" its address lines. An answer with
// "error" (nothing at that point) gives no placemark and no error; a
// transport or HTTP failure, or an answer that is not JSON, gives an error.
class NominatimReverseGeocoder final : public QObject, public ReverseGeocoder
{
    Q_OBJECT
public:
    static constexpr int timeoutMs = 15000;

    // The compiled-in service address.
    [[nodiscard]] static QUrl defaultBaseUrl();

    NominatimReverseGeocoder(QNetworkAccessManager *manager, const QUrl &baseUrl);
    ~NominatimReverseGeocoder() override;
    Q_DISABLE_COPY_MOVE(NominatimReverseGeocoder)

    void reverseGeocode(const QGeoCoordinate &coordinate, Completion completion) override;

private:
    QPointer<QNetworkAccessManager> m_manager;
    QUrl m_baseUrl;
    QList<QPointer<QNetworkReply>> m_pending;
};
