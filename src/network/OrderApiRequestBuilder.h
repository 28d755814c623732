#pragma once

#include "core/MyOrdersViewType.h"
#include "network/ServiceRequestModel.h"
#include "network/requests/ScheduleRequest.h"
#include "network/requests/ServiceZoneRequest.h"
#include "network/requests/TimeSlotRequest.h"

// One builder per order question; each returns a description for
// NetworkService::execute and sends nothing itself.
class OrderApiRequestBuilder
{
public:
    OrderApiRequestBuilder() = delete;

    [[nodiscard]] static ServiceRequestModel getMyOrders(MyOrdersViewType orderViewType, ApiCallback callback);
    // The same list, its answer read once from its text, as the inbox maps it.
    [[nodiscard]] static ServiceRequestModel getMyOrders(MyOrdersViewType orderViewType, ApiDataCallback callback);
    [[nodiscard]] static ServiceRequestModel getOrderDetail(const QString &soNumber, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel checkServiceZone(const ServiceZone::Request &serviceRequest, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel getTimeSlot(const TimeSlot::Request &timeSlotRequest, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel scheduleOrder(const Schedule::Request &scheduleInfo, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel getOrderTrackingHistory(const QString &trackingNumber, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel cancelOrder(const QString &trackingNumber, const QString &comments,
                                                         ApiCallback callback);
};
