#pragma once

#include "network/ServiceRequest.h"

// What a request builder gives and NetworkService::execute takes. The
// callback keeps whatever it captures alive as long as the model (or a copy).
class ServiceRequestModel final : public ServiceRequest
{
public:
    ServiceRequestModel(std::shared_ptr<const RequestSignatureProtocol> pSignature,
                        std::optional<QJsonObject> pApiParams, ApiCallback pApiCallback)
        : m_signature(std::move(pSignature))
        , m_apiParams(std::move(pApiParams))
        , m_apiCallback(std::move(pApiCallback))
    {
    }
    ServiceRequestModel(const ServiceRequestModel &) = default;
    ServiceRequestModel &operator=(const ServiceRequestModel &) = default;

    [[nodiscard]] std::shared_ptr<const RequestSignatureProtocol> signature() const override { return m_signature; }
    void setSignature(std::shared_ptr<const RequestSignatureProtocol> signature) override { m_signature = std::move(signature); }
    [[nodiscard]] std::optional<QJsonObject> apiParams() const override { return m_apiParams; }
    void setApiParams(const std::optional<QJsonObject> &params) override { m_apiParams = params; }
    [[nodiscard]] ApiCallback apiCallback() const override { return m_apiCallback; }
    void setApiCallback(ApiCallback callback) override { m_apiCallback = std::move(callback); }

private:
    std::shared_ptr<const RequestSignatureProtocol> m_signature;
    std::optional<QJsonObject> m_apiParams;
    ApiCallback m_apiCallback;
};
