/*
 * Turns each support call into a ServiceRequestModel. Each builder assembles its JSON parameters,
 * then model wraps an ApiRequest for the endpoint case to take its signature, passing the params
 * and callback through unchanged.
 */
#include "network/SupportApiRequestBuilder.h"

#include "network/ApiRequest.h"
#include "network/DeviceInfo.h"

namespace {
ServiceRequestModel model(ApiRequest::Support::Case endpoint, std::optional<QJsonObject> params, ApiCallback callback)
{
    // The extra parentheses keep this a variable definition; without them it would parse as a
    // function declaration.
    const ApiRequest request((ApiRequest::Support(endpoint)));
    return ServiceRequestModel(request.signature, std::move(params), std::move(callback));
}
} // namespace

ServiceRequestModel SupportApiRequestBuilder::getAppUpdateStatus(const QString &countryCode, const QString &appVersion,
                                                                 ApiCallback callback)
{
    const QJsonObject params{
        {QStringLiteral("country_code"), countryCode},
        {QStringLiteral("app_version"), appVersion},
    };
    return model(ApiRequest::Support::Case::updateStatus, params, std::move(callback));
}

ServiceRequestModel SupportApiRequestBuilder::registerDevice(ApiCallback callback)
{
    QJsonObject params;
    // Every DeviceInfo entry becomes a string field of the body, inserted in the map's key order,
    // with no key repeated.
    const QMap<QString, QString> device = DeviceInfo().toDictionary();
    for (auto it = device.cbegin(); it != device.cend(); ++it)
        params.insert(it.key(), it.value());
    return model(ApiRequest::Support::Case::registerDevice, params, std::move(callback));
}

ServiceRequestModel SupportApiRequestBuilder::registerDeviceToken(const QString &deviceToken, ApiCallback callback)
{
    return model(ApiRequest::Support::Case::registerDeviceToken, QJsonObject{{QStringLiteral("device_token"), deviceToken}},
                 std::move(callback));
}

ServiceRequestModel SupportApiRequestBuilder::getServiceCountryList(ApiCallback callback)
{
    // std::nullopt rather than an empty object, so the model carries no parameters at all.
    return model(ApiRequest::Support::Case::serviceCountryList, std::nullopt, std::move(callback));
}
