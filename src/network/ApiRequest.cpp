/*
 * Describes each Auth, Order and Support request: a readable name, the path's module and method
 * parts, the HTTP method and how parameters are encoded. For some kinds it also gives the change
 * the request sends, or whether it is dispensable or heard late. Each method is a switch over the
 * request's case, and each non-empty path part ends in "/". Order's tracking-number requests put
 * that number, encoded, into the module, and also report it through pathValues.
 */
#include "network/ApiRequest.h"

#include "network/PathSegment.h"

// ---- Auth ----

QString ApiRequest::Auth::friendlyName() const
{
    // One readable name per case; a value outside the cases gives an empty string.
    switch (m_case) {
    case Case::signUp: return QStringLiteral("Sign Up");
    case Case::signIn: return QStringLiteral("Login");
    case Case::resetPassword: return QStringLiteral("Password reset");
    case Case::resetPasswordCode: return QStringLiteral("Password reset code");
    case Case::updatePassword: return QStringLiteral("Password update");
    case Case::changePassword: return QStringLiteral("Change Password");
    case Case::getOTP: return QStringLiteral("Get OTP");
    case Case::verifyOTP: return QStringLiteral("Verify OTP");
    case Case::userProfile: return QStringLiteral("Get User Profile");
    case Case::profileSettings: return QStringLiteral("Profile Settings");
    }
    return {};
}

QString ApiRequest::Auth::apiModule() const
{
    switch (m_case) {
    // signUp has no method part (apiMethod's default), so its path is just "user/".
    case Case::signUp: return QStringLiteral("user/");
    case Case::signIn: return QStringLiteral("login/");
    case Case::resetPassword:
    case Case::resetPasswordCode:
    // Three cases share this module. apiMethod separates resetPassword ("reset/") from
    // resetPasswordCode ("otp/"), and updatePassword has no method part.
    case Case::updatePassword: return QStringLiteral("password/");
    case Case::changePassword:
    case Case::userProfile:
    case Case::profileSettings: return QStringLiteral("profile/");
    case Case::getOTP:
    // getOTP and verifyOTP share both module and method, "register/otp/"; only their HTTP method
    // and encoding tell them apart.
    case Case::verifyOTP: return QStringLiteral("register/");
    }
    return {};
}

QString ApiRequest::Auth::apiMethod() const
{
    switch (m_case) {
    case Case::resetPassword: return QStringLiteral("reset/");
    case Case::resetPasswordCode: return QStringLiteral("otp/");
    case Case::changePassword: return QStringLiteral("password/");
    case Case::getOTP:
    case Case::verifyOTP: return QStringLiteral("otp/");
    // signUp, signIn, updatePassword, userProfile and profileSettings have no method part.
    default: return {};
    }
}

HttpMethod ApiRequest::Auth::apiMethodType() const
{
    // Only getOTP and userProfile are GET, and encoding puts exactly these two in the URL; every
    // other auth case posts JSON.
    return (m_case == Case::getOTP || m_case == Case::userProfile) ? HttpMethod::GET : HttpMethod::POST;
}

ParameterEncoding ApiRequest::Auth::encoding() const
{
    return (m_case == Case::getOTP || m_case == Case::userProfile) ? ParameterEncoding::URLEncodedInURL
                                                                   : ParameterEncoding::JSON;
}

std::optional<SentChanges::Kind> ApiRequest::Auth::change() const
{
    // The cases returning nullopt record no sent change; getOTP, userProfile and profileSettings
    // fall through to the protocol's default.
    switch (m_case) {
    case Case::changePassword:
    case Case::updatePassword: return SentChanges::Kind::PasswordChange;
    case Case::signUp:
    case Case::verifyOTP: return SentChanges::Kind::SignUpStep;
    case Case::signIn:
    case Case::resetPassword:
    case Case::resetPasswordCode: return std::nullopt;
    case Case::getOTP:
    case Case::userProfile:
    case Case::profileSettings: break;
    }
    return RequestSignatureProtocol::change();
}

// ---- Order ----

QString ApiRequest::Order::friendlyName() const
{
    switch (m_case) {
    case Case::myOrders: return QStringLiteral("Order Inprogress");
    case Case::completedOrders: return QStringLiteral("Order Completed");
    case Case::orderDetail: return QStringLiteral("Get Order Details");
    case Case::checkServiceZone: return QStringLiteral("Get Geofence");
    case Case::getTimeSlot: return QStringLiteral("Get Timeslot");
    case Case::scheduleOrder: return QStringLiteral("Schedule Order");
    case Case::orderTrackingHistory: return QStringLiteral("Order History");
    case Case::cancelOrder: return QStringLiteral("Cancel Order");
    }
    return {};
}

QString ApiRequest::Order::apiModule() const
{
    switch (m_case) {
    case Case::myOrders:
    case Case::completedOrders: return QStringLiteral("orders/");
    case Case::orderDetail: return QStringLiteral("order/");
    case Case::checkServiceZone: return QStringLiteral("geofence/");
    case Case::getTimeSlot: return QStringLiteral("timeslot/");
    case Case::scheduleOrder: return QStringLiteral("schedule/");
    // The module carries the encoded tracking number, so with apiMethod the path becomes
    // "track/<encoded number>/status/".
    case Case::orderTrackingHistory: return QStringLiteral("track/") + PathSegment::encoded(m_trackingNumber) + u'/';
    // cancelOrder has no method part, so its path ends at the "/" after the number.
    case Case::cancelOrder: return QStringLiteral("cancel/") + PathSegment::encoded(m_trackingNumber) + u'/';
    }
    return {};
}

QString ApiRequest::Order::apiMethod() const
{
    switch (m_case) {
    case Case::myOrders: return QStringLiteral("inprogress/");
    case Case::completedOrders: return QStringLiteral("completed/");
    case Case::orderTrackingHistory: return QStringLiteral("status/");
    default: return {};
    }
}

HttpMethod ApiRequest::Order::apiMethodType() const
{
    // Only scheduleOrder and cancelOrder post; every other order case is GET.
    return (m_case == Case::scheduleOrder || m_case == Case::cancelOrder) ? HttpMethod::POST : HttpMethod::GET;
}

ParameterEncoding ApiRequest::Order::encoding() const
{
    // orderDetail, checkServiceZone, getTimeSlot and orderTrackingHistory encode in the URL;
    // myOrders, completedOrders, scheduleOrder and cancelOrder take the JSON default.
    switch (m_case) {
    case Case::orderDetail:
    case Case::checkServiceZone:
    case Case::getTimeSlot:
    case Case::orderTrackingHistory: return ParameterEncoding::URLEncodedInURL;
    default: return ParameterEncoding::JSON;
    }
}

QStringList ApiRequest::Order::pathValues() const
{
    // Only the two cases that put the number in their module report it here, as the raw, unencoded
    // value.
    if (m_case == Case::orderTrackingHistory || m_case == Case::cancelOrder)
        return {m_trackingNumber};
    return {};
}

// ---- Support ----

QString ApiRequest::Support::friendlyName() const
{
    switch (m_case) {
    case Case::updateStatus: return QStringLiteral("App Update");
    case Case::registerDevice: return QStringLiteral("Device Registration");
    case Case::registerDeviceToken: return QStringLiteral("Device Token Registration");
    case Case::serviceCountryList: return QStringLiteral("Get country");
    }
    return {};
}

QString ApiRequest::Support::apiModule() const
{
    switch (m_case) {
    // Support paths consist of the module alone, since apiMethod is empty for every support case.
    case Case::updateStatus: return QStringLiteral("appupdate/");
    case Case::registerDevice: return QStringLiteral("device/");
    case Case::registerDeviceToken: return QStringLiteral("devicetoken/");
    case Case::serviceCountryList: return QStringLiteral("countries/");
    }
    return {};
}

QString ApiRequest::Support::apiMethod() const
{
    return {};
}

HttpMethod ApiRequest::Support::apiMethodType() const
{
    // The two registrations post; updateStatus and serviceCountryList are GET.
    return (m_case == Case::registerDevice || m_case == Case::registerDeviceToken) ? HttpMethod::POST : HttpMethod::GET;
}

ParameterEncoding ApiRequest::Support::encoding() const
{
    // Only updateStatus puts parameters in the URL; serviceCountryList is a GET that keeps the
    // JSON setting.
    return m_case == Case::updateStatus ? ParameterEncoding::URLEncodedInURL : ParameterEncoding::JSON;
}

bool ApiRequest::Support::isDispensable() const
{
    // Every support request except the country list is dispensable.
    return m_case != Case::serviceCountryList;
}

bool ApiRequest::Support::isHeardLate() const
{
    // Only updateStatus and registerDevice are heard late.
    return m_case == Case::updateStatus || m_case == Case::registerDevice;
}
