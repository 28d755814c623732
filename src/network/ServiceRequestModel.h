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
    // An answer read from its text: apiCallback() hands the data object on
    // as a QJsonObject, dataCallback() as it was read.
    ServiceRequestModel(std::shared_ptr<const RequestSignatureProtocol> pSignature,
                        std::optional<QJsonObject> pApiParams, ApiDataCallback pDataCallback)
        : m_signature(std::move(pSignature))
        , m_apiParams(std::move(pApiParams))
        , m_apiCallback([pDataCallback](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            if (pDataCallback)
                pDataCallback(data ? std::optional<JsonData>(JsonData(*data)) : std::nullopt, error);
        })
        , m_dataCallback(std::move(pDataCallback))
    {
    }
    ServiceRequestModel(const ServiceRequestModel &) = default;
    ServiceRequestModel &operator=(const ServiceRequestModel &) = default;

    [[nodiscard]] std::shared_ptr<const RequestSignatureProtocol> signature() const override { return m_signature; }
    void setSignature(std::shared_ptr<const RequestSignatureProtocol> signature) override { m_signature = std::move(signature); }
    [[nodiscard]] std::optional<QJsonObject> apiParams() const override { return m_apiParams; }
    void setApiParams(const std::optional<QJsonObject> &params) override { m_apiParams = params; }
    [[nodiscard]] ApiCallback apiCallback() const override { return m_apiCallback; }
    void setApiCallback(ApiCallback callback) override
    {
        m_apiCallback = std::move(callback);
        m_dataCallback = nullptr;
    }
    // Set for an answer read from its text.
    [[nodiscard]] const ApiDataCallback &dataCallback() const { return m_dataCallback; }

private:
    std::shared_ptr<const RequestSignatureProtocol> m_signature;
    std::optional<QJsonObject> m_apiParams;
    ApiCallback m_apiCallback;
    ApiDataCallback m_dataCallback;
};
