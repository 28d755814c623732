/*
 * Builds the request descriptions for the order endpoints and sends nothing itself. Each public
 * function picks an ApiRequest::Order case, gathers that endpoint's parameters into a QJsonObject
 * (or none), and passes them with the callback through the local model helper. The helper takes
 * the request's signature from ApiRequest, so the tracking number reaches the request through
 * ApiRequest::Order and not through the parameters.
 */
#include "network/OrderApiRequestBuilder.h"

#include <QJsonArray>

#include "core/Zuvel_Keys.h"
#include "network/ApiRequest.h"

namespace {

// An absent value travels as JSON null (an empty value in a query).
QJsonValue orNull(const std::optional<QString> &value)
{
    // The key stays in the object either way, so an absent value still shows up as an explicit
    // null.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// One template serves both callback kinds. The callback's type decides which ServiceRequestModel
// constructor is chosen, so an ApiDataCallback yields a model whose answer is read from its text.
// The tracking number defaults to empty for endpoints that name no order.
template<typename Callback>
ServiceRequestModel model(ApiRequest::Order::Case endpoint, std::optional<QJsonObject> params, Callback callback,
                          const QString &trackingNumber = {})
{
    // The signature comes from the endpoint case and the tracking number only; the parameters are
    // moved unchanged into the model.
    const ApiRequest request(ApiRequest::Order(endpoint, trackingNumber));
    return ServiceRequestModel(request.signature, std::move(params), std::move(callback));
}

ApiRequest::Order::Case listEndpoint(MyOrdersViewType orderViewType)
{
    // Only InProgress maps to myOrders; every other view type asks for completed orders.
    return orderViewType == MyOrdersViewType::InProgress ? ApiRequest::Order::Case::myOrders
                                                         : ApiRequest::Order::Case::completedOrders;
}

} // namespace

ServiceRequestModel OrderApiRequestBuilder::getMyOrders(MyOrdersViewType orderViewType, ApiCallback callback)
{
    return model(listEndpoint(orderViewType), std::nullopt, std::move(callback));
}

// The endpoint and the absent parameters match the overload above; only the callback type differs.
ServiceRequestModel OrderApiRequestBuilder::getMyOrders(MyOrdersViewType orderViewType, ApiDataCallback callback)
{
    return model(listEndpoint(orderViewType), std::nullopt, std::move(callback));
}

ServiceRequestModel OrderApiRequestBuilder::getOrderDetail(const QString &soNumber, ApiCallback callback)
{
    // The order is named in the parameters here, under "sonumber", not through a tracking number.
    return model(ApiRequest::Order::Case::orderDetail, QJsonObject{{QStringLiteral("sonumber"), soNumber}},
                 std::move(callback));
}

// Missing coordinates are sent as the string "0" rather than null, unlike the time-slot fields.
ServiceRequestModel OrderApiRequestBuilder::checkServiceZone(const ServiceZone::Request &serviceRequest, ApiCallback callback)
{
    // The zones are the company's in its own country: the request names
    // that, not the point's country (which the screen has checked against
    // the served countries before asking).
    QJsonObject params{
        {QStringLiteral("latitude"), serviceRequest.latitude.value_or(QStringLiteral("0"))},
        {QStringLiteral("longitude"), serviceRequest.longitude.value_or(QStringLiteral("0"))},
        {QStringLiteral("country_code"), defaultAppCountryCode()},
    };
    return model(ApiRequest::Order::Case::checkServiceZone, params, std::move(callback));
}

ServiceRequestModel OrderApiRequestBuilder::getTimeSlot(const TimeSlot::Request &r, ApiCallback callback)
{
    // All seven keys are always present, each null where the request left it unset.
    QJsonObject params{
        {QStringLiteral("business_type"), orNull(r.business_type)},
        {QStringLiteral("client_id"), orNull(r.client_id)},
        {QStringLiteral("client_name"), orNull(r.client_name)},
        {QStringLiteral("so_number"), orNull(r.so_number)},
        {QStringLiteral("lat"), orNull(r.lat)},
        {QStringLiteral("lng"), orNull(r.lng)},
        {QStringLiteral("geofence_code"), orNull(r.geofence_code)},
    };
    return model(ApiRequest::Order::Case::getTimeSlot, params, std::move(callback));
}

ServiceRequestModel OrderApiRequestBuilder::scheduleOrder(const Schedule::Request &r, ApiCallback callback)
{
    // The value stays null when the request has no id list. A present but empty list becomes [],
    // and the ids keep their order as numbers.
    QJsonValue resourceIds(QJsonValue::Null);
    if (r.resource_ids) {
        QJsonArray ids;
        for (const double id : *r.resource_ids)
            ids.append(id);
        resourceIds = ids;
    }
    // client_id is the one field sent as an empty string when absent; all the others become null.
    QJsonObject params{
        {QStringLiteral("tracking_number"), orNull(r.tracking_number)},
        {QStringLiteral("transit_type"), orNull(r.transit_type)},
        {QStringLiteral("client_id"), r.client_id.value_or(QString())},
        {QStringLiteral("address_line"), orNull(r.address_line)},
        {QStringLiteral("address_lat"), orNull(r.address_lat)},
        {QStringLiteral("address_lng"), orNull(r.address_lng)},
        {QStringLiteral("address_geofence_code"), orNull(r.address_geofence_code)},
        {QStringLiteral("time_slot_id"), orNull(r.time_slot_id)},
        {QStringLiteral("resource_ids"), resourceIds},
        {QStringLiteral("scheduled_date"), orNull(r.scheduled_date)},
        {QStringLiteral("comments"), orNull(r.comments)},
        {QStringLiteral("so_number"), orNull(r.so_number)},
    };
    return model(ApiRequest::Order::Case::scheduleOrder, params, std::move(callback));
}

ServiceRequestModel OrderApiRequestBuilder::getOrderTrackingHistory(const QString &trackingNumber, ApiCallback callback)
{
    // There are no parameters; the order is identified only by the tracking number handed to
    // ApiRequest::Order.
    return model(ApiRequest::Order::Case::orderTrackingHistory, std::nullopt, std::move(callback), trackingNumber);
}

ServiceRequestModel OrderApiRequestBuilder::cancelOrder(const QString &trackingNumber, const QString &comments,
                                                        ApiCallback callback)
{
    // The comments travel as parameters, while the tracking number names the order through
    // ApiRequest::Order.
    return model(ApiRequest::Order::Case::cancelOrder, QJsonObject{{QStringLiteral("comments"), comments}},
                 std::move(callback), trackingNumber);
}
