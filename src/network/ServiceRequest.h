#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QJsonObject>

#include "core/AppError.h"
#include "platform/foundation/JsonMapper.h"
#include "network/RequestSignatureProtocol.h"

// The completion of an API call: the answer's "data" object on success (with
// a failure value of code 0 and empty text), or no object and the failure.
using ApiCallback = std::function<void(const std::optional<QJsonObject> &data, const AppErrorPtr &error)>;
// The same, for an answer mapped from its text: the "data" object as the
// mapper's own reader read it, never parsed by Qt first (a large list).
using ApiDataCallback = std::function<void(const std::optional<JsonData> &data, const AppErrorPtr &error)>;

// A described API call: which endpoint, with which parameters, whom to tell.
class ServiceRequest
{
public:
    virtual ~ServiceRequest() = default;
    [[nodiscard]] virtual std::shared_ptr<const RequestSignatureProtocol> signature() const = 0;
    virtual void setSignature(std::shared_ptr<const RequestSignatureProtocol> signature) = 0;
    [[nodiscard]] virtual std::optional<QJsonObject> apiParams() const = 0;
    virtual void setApiParams(const std::optional<QJsonObject> &params) = 0;
    [[nodiscard]] virtual ApiCallback apiCallback() const = 0;
    virtual void setApiCallback(ApiCallback callback) = 0;

protected:
    ServiceRequest() = default;
    ServiceRequest(const ServiceRequest &) = default;
    ServiceRequest &operator=(const ServiceRequest &) = default;
};
