#pragma once

#include "core/AppError.h"
#include "platform/foundation/PlatformError.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The location scene's logic. It keeps the order to schedule (written by
// the opener before the screen shows), checks each point whose address
// arrived, and joins the confirmed point with the zone code into the
// SchedulingLocationDetails the router hands to the time-slot screen.
//
// A check: the point's country by reverse geocoding, tested against the
// served-country list; for a served country, the "geofence/" request under
// the blocking indicator, whose zone code is kept. Every outcome reaches the
// presenter as one call: presentServiceResponseOutput for an answer about
// the point (served; not served: a country not served, or the server's
// refusal of the point), presentServiceCheckFailure with the app's words
// for a check that failed (the geocoder or the server failed, or answered
// what cannot be used, or the network did). Only the latest check
// is answered: a new check, or the map moving away, drops the answers still
// due for the earlier one. The zone code is cleared when a check starts, so
// it is always the code of the point whose check passed.
//
// Held by its screen as a shared_ptr; a lookup or request in flight keeps
// it alive.
class ScheduleLocationSelectionInteractor final
    : public ScheduleLocationSelectionInteractorInput,
      public ScheduleLocationSelectionRouterDataSource,
      public ScheduleLocationSelectionRouterDataDestination,
      public std::enable_shared_from_this<ScheduleLocationSelectionInteractor>
{
public:
    ScheduleLocationSelectionInteractor() = default;
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionInteractor)

    [[nodiscard]] const std::shared_ptr<ScheduleLocationSelectionInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ScheduleLocationSelectionInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<Order> scheduledOrder() const override { return m_scheduledOrder; }
    void setScheduledOrder(const std::optional<Order> &order) override { m_scheduledOrder = order; }
    [[nodiscard]] std::optional<SchedulingLocationDetails> locationDetails() const override
    {
        return m_locationDetails;
    }
    // The zone code of the check that passed; absent while a check runs and
    // after one that did not pass.
    [[nodiscard]] std::optional<QString> geofence_code() const { return m_geofence_code; }

    void viewdidLoad() override;
    void checkServiceZone(const QGeoCoordinate &coordinate) override;
    void cancelServiceZoneCheck() override;
    void assignLocationDetails(const LocationDetails &location) override;

    // True when the first entry of the served-country list with this code
    // (compared without regard to case) is serviceable.
    [[nodiscard]] bool checkIsAppServiceAvailable(const QString &countryCode) const;

private:
    void countryCodeFound(quint64 check, const QGeoCoordinate &coordinate, const QString &countryCode,
                          const std::optional<PlatformError> &error);
    void getServiceAvailabilityZone(quint64 check, const ServiceZone::Request &serviceRequest);
    void serviceZoneAnswered(quint64 check, const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    void reportNotServed(const QString &message);
    void reportCheckFailed(const QString &message);
    void report(bool isError, const QString &message);

    std::shared_ptr<ScheduleLocationSelectionInteractorOutput> m_output;
    std::optional<Order> m_scheduledOrder;
    std::optional<SchedulingLocationDetails> m_locationDetails;
    std::optional<QString> m_geofence_code;
    quint64 m_check = 0;  // the number of the latest check; answers of others are dropped
};
