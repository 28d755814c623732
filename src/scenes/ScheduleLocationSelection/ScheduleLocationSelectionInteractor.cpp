/*
 * Runs the location scene's service check and keeps its state. checkServiceZone numbers each check
 * and starts a country lookup, countryCodeFound tests the country against the served list,
 * getServiceAvailabilityZone asks the server for the point's zone, and serviceZoneAnswered keeps
 * the zone code. Each step after the first compares its check number with m_check, so answers for
 * an earlier point are dropped. assignLocationDetails later joins the confirmed point with that
 * code for the router.
 */
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionInteractor.h"

#include "core/CoordinateText.h"
#include "core/LocationManager.h"
#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "kit/ActivityIndicator.h"
#include "network/ApiAnswer.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/geo/GeoServiceError.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionLogging.h"

// Defined here and declared in ScheduleLocationSelectionLogging.h for the scene's other files.
Q_LOGGING_CATEGORY(lcScheduleLocation, "zuvel.scenes.location")

namespace {

QString serviceNotAvailable()
{
    return localized(QStringLiteral("SERVICE_NOT_AVAILABLE_MSG"));
}

// Why a check could not be made, in the app's words: the server's own words
// are never shown on this screen.
QString checkFailed(const ApiAnswer &answer)
{
    // No answer: "no internet connection", the server unreachable or slow.
    if (answer.isTransportFailure())
        return answer.message();
    // Any answer that did arrive gets the app's generic server-fault words, whatever the server
    // said.
    return NetworkRequestConstants().FailureMSG(HttpError::Fault::Server);
}

} // namespace

void ScheduleLocationSelectionInteractor::viewdidLoad()
{
    if (!m_scheduledOrder) {
        qCWarning(lcScheduleLocation) << "the location screen opened without an order";
        return;
    }
    // The order's tracking number and point go to the personal-data category, never to
    // lcScheduleLocation.
    qCDebug(lcPersonalData).noquote() << "scheduledOrder details in view interactor " + m_scheduledOrder->tracking_number
                                             + " \n " + m_scheduledOrder->delivery_lat + " and \n "
                                             + m_scheduledOrder->delivery_lng;
}

void ScheduleLocationSelectionInteractor::checkServiceZone(const QGeoCoordinate &coordinate)
{
    // Numbering first makes every earlier check stale: with check 3 in flight, this call makes
    // m_check 4, and the answer tagged 3 is dropped. Clearing the code keeps it from naming the
    // previous point.
    const quint64 check = ++m_check;
    m_geofence_code.reset();
    if (!m_scheduledOrder) {
        // Nothing to schedule: the point can never be confirmed.
        report(true, localized(QStringLiteral("Order Information missing")));
        return;
    }
    // The callback's copy keeps the interactor alive until the lookup answers; shared_from_this
    // needs a shared_ptr owner, which the configurator's make_shared provides.
    auto self = shared_from_this();
    LocationManager::shared().getCountryISOCode(
        coordinate, [self, check, coordinate](const QString &code, const std::optional<PlatformError> &error) {
            self->countryCodeFound(check, coordinate, code, error);
        });
}

void ScheduleLocationSelectionInteractor::cancelServiceZoneCheck()
{
    // Makes any check in flight stale without starting another, so the screen hears nothing for
    // it.
    ++m_check;
    m_geofence_code.reset();
}

void ScheduleLocationSelectionInteractor::countryCodeFound(quint64 check, const QGeoCoordinate &coordinate,
                                                           const QString &countryCode,
                                                           const std::optional<PlatformError> &error)
{
    if (check != m_check) {
        qCDebug(lcScheduleLocation) << "country of an earlier point dropped";
        return;
    }
    if (error) {
        // The geocoder failed: nothing is known of the point.
        reportCheckFailed(NetworkRequestConstants().FailureMSG(GeoServiceError::fault(*error)));
        return;
    }
    // A country absent from the list, or listed as not serviceable, is refused here without asking
    // the server.
    if (!checkIsAppServiceAvailable(countryCode)) {
        reportNotServed(serviceNotAvailable());
        return;
    }
    getServiceAvailabilityZone(check, ServiceZone::Request{countryCode, coordinateText(coordinate.latitude()),
                                                           coordinateText(coordinate.longitude())});
}

bool ScheduleLocationSelectionInteractor::checkIsAppServiceAvailable(const QString &countryCode) const
{
    const std::optional<ServiceCountryList::Response> countries = MVDataHandler::shared().appServiceCountry();
    if (!countries || !countries->results)
        return false;
    // Both sides are upper-cased, so "de" matches an entry "DE"; an entry without a code is
    // skipped.
    const QString wanted = countryCode.toUpper();
    for (const ServiceCountry &country : *countries->results) {
        // The first entry with the code decides.
        if (country.code && country.code->toUpper() == wanted)
            return country.is_serviceable.value_or(false);
    }
    return false;
}

void ScheduleLocationSelectionInteractor::getServiceAvailabilityZone(quint64 check,
                                                                     const ServiceZone::Request &serviceRequest)
{
    // The indicator is unlocked in serviceZoneAnswered, which each answer reaches, stale ones
    // included.
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    NetworkService().execute(OrderApiRequestBuilder::checkServiceZone(
        serviceRequest, [self, check](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->serviceZoneAnswered(check, data, error);
        }));
}

void ScheduleLocationSelectionInteractor::serviceZoneAnswered(quint64 check, const std::optional<QJsonObject> &data,
                                                              const AppErrorPtr &error)
{
    // Unlocked before the staleness test, so a dropped answer still releases the view.
    ActivityIndicator::shared().unlock();
    if (check != m_check) {
        qCDebug(lcScheduleLocation) << "zone answer for an earlier point dropped";
        return;
    }
    const ApiAnswer answer(data, error);
    if (answer.isFailure()) {
        // Only the server's refusal of the point says it is not served,
        // whatever its words; any other failure says nothing of the point.
        if (answer.isRefusal())
            reportNotServed(serviceNotAvailable());
        else
            reportCheckFailed(checkFailed(answer));
        return;
    }
    const auto zone = answer.map<ServiceZone::Response>();
    if (zone.code.isEmpty()) {
        // A zone without a code cannot be scheduled into, nor is it a
        // refusal: the answer cannot be used.
        qCWarning(lcScheduleLocation) << "zone answer without a code";
        reportCheckFailed(checkFailed(answer));
        return;
    }
    // The code is kept only here, for the check that passed; the empty message gives the confirm
    // button its normal title.
    m_geofence_code = zone.code;
    report(false, QString());
}

// A refusal of the point is told as an answer about it, with isError set.
void ScheduleLocationSelectionInteractor::reportNotServed(const QString &message)
{
    report(true, message);
}

// A check that could not be made reaches the presenter as presentServiceCheckFailure; without a
// presenter nothing happens.
void ScheduleLocationSelectionInteractor::reportCheckFailed(const QString &message)
{
    if (m_output)
        m_output->presentServiceCheckFailure(message);
}

void ScheduleLocationSelectionInteractor::report(bool isError, const QString &message)
{
    if (m_output)
        m_output->presentServiceResponseOutput(isError, message);
}

void ScheduleLocationSelectionInteractor::assignLocationDetails(const LocationDetails &location)
{
    // Takes whatever code is kept now, absent if the last check failed or is still running.
    m_locationDetails = SchedulingLocationDetails{location.lat, location.lng, m_geofence_code, location.addressLine,
                                                  location.comments};
}
