#pragma once

#include <memory>

#include <QString>

#include "network/RequestSignatureProtocol.h"

// Wraps one endpoint; the builders pass its signature on to the request
// model. Also the home of the three endpoint tables (Auth, Order, Support).
struct ApiRequest
{
    class Auth;
    class Order;
    class Support;

    explicit ApiRequest(std::shared_ptr<const RequestSignatureProtocol> pSignature)
        : signature(std::move(pSignature))
    {
    }
    template <typename Endpoint>
        requires std::is_base_of_v<RequestSignatureProtocol, Endpoint>
    explicit ApiRequest(const Endpoint &endpoint)
        : signature(std::make_shared<Endpoint>(endpoint))
    {
    }

    std::shared_ptr<const RequestSignatureProtocol> signature;
};

// The account endpoints.
class ApiRequest::Auth final : public RequestSignatureProtocol
{
public:
    enum class Case {
        signUp,
        signIn,
        resetPassword,
        resetPasswordCode,
        updatePassword,
        changePassword,
        getOTP,
        verifyOTP,
        userProfile,
        profileSettings,
    };

    explicit Auth(Case c) : m_case(c) {}
    [[nodiscard]] Case kind() const { return m_case; }
    bool operator==(const Auth &other) const { return m_case == other.m_case; }

    [[nodiscard]] QString friendlyName() const override;
    [[nodiscard]] QString apiModule() const override;
    [[nodiscard]] QString apiMethod() const override;
    [[nodiscard]] HttpMethod apiMethodType() const override;
    [[nodiscard]] ParameterEncoding encoding() const override;
    // The password: the change of a signed-in person's, and the one at the
    // end of a reset. The steps of signing up: the account and its code.
    // Not changes: sign-in, and asking for a reset code again.
    [[nodiscard]] std::optional<SentChanges::Kind> change() const override;

private:
    Case m_case;
};

// The order endpoints; two of them carry the order's tracking number, which
// goes into the address as one percent-escaped path segment (pathValues).
class ApiRequest::Order final : public RequestSignatureProtocol
{
public:
    enum class Case {
        myOrders,
        completedOrders,
        orderDetail,
        checkServiceZone,
        getTimeSlot,
        scheduleOrder,
        orderTrackingHistory,  // carries a tracking number
        cancelOrder,           // carries a tracking number
    };

    explicit Order(Case c, QString trackingNumber = {}) : m_case(c), m_trackingNumber(std::move(trackingNumber)) {}
    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] const QString &trackingNumber() const { return m_trackingNumber; }
    bool operator==(const Order &other) const { return m_case == other.m_case && m_trackingNumber == other.m_trackingNumber; }

    [[nodiscard]] QString friendlyName() const override;
    [[nodiscard]] QString apiModule() const override;
    [[nodiscard]] QString apiMethod() const override;
    [[nodiscard]] HttpMethod apiMethodType() const override;
    [[nodiscard]] ParameterEncoding encoding() const override;
    [[nodiscard]] QStringList pathValues() const override;

private:
    Case m_case;
    QString m_trackingNumber;
};

// The support endpoints: update check, device and push-token registration,
// served countries.
class ApiRequest::Support final : public RequestSignatureProtocol
{
public:
    enum class Case { updateStatus, registerDevice, registerDeviceToken, serviceCountryList };

    explicit Support(Case c) : m_case(c) {}
    [[nodiscard]] Case kind() const { return m_case; }
    bool operator==(const Support &other) const { return m_case == other.m_case; }

    [[nodiscard]] QString friendlyName() const override;
    [[nodiscard]] QString apiModule() const override;
    [[nodiscard]] QString apiMethod() const override;
    [[nodiscard]] HttpMethod apiMethodType() const override;
    [[nodiscard]] ParameterEncoding encoding() const override;
    // All but the served countries, which a start with none kept cannot do
    // without.
    [[nodiscard]] bool isDispensable() const override;
    // The start's own: the update check and the device's registration.
    [[nodiscard]] bool isHeardLate() const override;

private:
    Case m_case;
};
