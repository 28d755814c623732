/*
 * Turns each account request into a ServiceRequestModel. Every public builder assembles a JSON
 * parameter object and passes it, with the callback, to model. model wraps the matching Auth case
 * in an ApiRequest and takes its shared signature. The builders keep no state of their own: the
 * two code requests read the stored e-mail from MVDataHandler at build time, and sign-up reads the
 * process-wide country code.
 */
#include "network/AuthApiRequestBuilder.h"

#include "core/MVDataHandler.h"
#include "core/UserCurrentCountryCode.h"
#include "network/ApiRequest.h"

namespace {

// Absent optional text becomes an empty string, so every key is still sent, always with a string
// value.
QString orEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

ServiceRequestModel model(ApiRequest::Auth::Case endpoint, std::optional<QJsonObject> params, ApiCallback callback)
{
    // The extra parentheses make this a variable rather than a function declaration; the template
    // constructor copies the Auth value into a new shared signature.
    const ApiRequest request((ApiRequest::Auth(endpoint)));
    return ServiceRequestModel(request.signature, std::move(params), std::move(callback));
}

} // namespace

ServiceRequestModel AuthApiRequestBuilder::signUp(const SignUp::Credential::Request &r, ApiCallback callback)
{
    // The device_info object is fixed text, the same on every sign-up whatever the request holds.
    const QJsonObject deviceInfo{
        {QStringLiteral("id"), QStringLiteral("1234567")},
        {QStringLiteral("os"), QStringLiteral("ios")},
        {QStringLiteral("os_version"), QStringLiteral("simulator")},
        {QStringLiteral("info"), QStringLiteral("device_info")},
    };
    // phone_number joins the two texts with nothing between, e.g. "+1" and "5550100" give
    // "+15550100"; country_code comes from the process-wide code, not from the request's
    // countryCode.
    const QJsonObject params{
        {QStringLiteral("first_name"), orEmpty(r.firstName)},
        {QStringLiteral("last_name"), orEmpty(r.lastName)},
        {QStringLiteral("email"), orEmpty(r.email)},
        {QStringLiteral("phone_number"), QString(orEmpty(r.countryCode) + orEmpty(r.phoneNumber))},
        {QStringLiteral("country_code"), userCurrentCountryCode()},
        {QStringLiteral("password"), orEmpty(r.password)},
        {QStringLiteral("device_info"), deviceInfo},
    };
    return model(ApiRequest::Auth::Case::signUp, params, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::signin(const SignIn::Credential::Request &r, ApiCallback callback)
{
    // The e-mail goes out under the key "username".
    const QJsonObject params{
        {QStringLiteral("username"), orEmpty(r.email)},
        {QStringLiteral("password"), orEmpty(r.password)},
    };
    return model(ApiRequest::Auth::Case::signIn, params, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::resetPassword(const QString &email, ApiCallback callback)
{
    return model(ApiRequest::Auth::Case::resetPassword, QJsonObject{{QStringLiteral("email"), email}}, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::getResetPasswordCode(const QString &email, ApiCallback callback)
{
    return model(ApiRequest::Auth::Case::resetPasswordCode, QJsonObject{{QStringLiteral("email"), email}},
                 std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::updatePassword(const PasswordResetModel::Request &r, ApiCallback callback)
{
    // The request's otp travels under the key "code".
    const QJsonObject params{
        {QStringLiteral("password"), orEmpty(r.password)},
        {QStringLiteral("code"), orEmpty(r.otp)},
        {QStringLiteral("email"), orEmpty(r.email)},
    };
    return model(ApiRequest::Auth::Case::updatePassword, params, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::getOTP(ApiCallback callback)
{
    // The e-mail is read when the model is built, not when it is sent.
    return model(ApiRequest::Auth::Case::getOTP, QJsonObject{{QStringLiteral("email"), MVDataHandler::shared().userEmail()}},
                 std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::verifyOTP(const MobileNumberVerify::Credential::Request &r, ApiCallback callback)
{
    const QJsonObject params{
        {QStringLiteral("email"), MVDataHandler::shared().userEmail()},
        {QStringLiteral("otp"), orEmpty(r.otp)},
    };
    return model(ApiRequest::Auth::Case::verifyOTP, params, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::getUserProfile(ApiCallback callback)
{
    // No parameters at all: the model gets nullopt rather than an empty object.
    return model(ApiRequest::Auth::Case::userProfile, std::nullopt, std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::updateProfileSettings(const QJsonValue &settings, ApiCallback callback)
{
    return model(ApiRequest::Auth::Case::profileSettings, QJsonObject{{QStringLiteral("data"), settings}},
                 std::move(callback));
}

ServiceRequestModel AuthApiRequestBuilder::changePassword(const ChangePasswordScene::Request &r, ApiCallback callback)
{
    const QJsonObject params{
        {QStringLiteral("current_password"), orEmpty(r.oldPassword)},
        {QStringLiteral("new_password"), orEmpty(r.newPassword)},
    };
    return model(ApiRequest::Auth::Case::changePassword, params, std::move(callback));
}
