/*
 * Serves four endpoints from the DevStore: the update check reports the store's configured flag
 * and message, device registration stores the app's device details under a new UUID, token
 * registration puts a hex push token on the caller's account, and countries lists the store's
 * countries with their count.
 */
#include "SupportEndpoints.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

#include "DevStore.h"
#include "JsonFields.h"

using namespace Qt::StringLiterals;

namespace {

// What the app tells of the device, and where its notifications go.
const Field DeviceToken{u"device_token"_s, u"the notification address of your device"_s, Field::Ask::Given};

// Any flag but 2, 3 or 4 gives the up-to-date message.
QString defaultUpdateMessage(int flag)
{
    switch (flag) {
    case 2: return u"A new version of Zuvel is required. Please update to continue."_s;
    case 3: return u"A new version of Zuvel is available."_s;
    case 4: return u"Zuvel is under maintenance. Please try again later."_s;
    default: return u"You are using the latest version of Zuvel."_s;
    }
}

} // namespace

SupportEndpoints::SupportEndpoints(DevStore &store)
    : m_store(store)
{
}

ApiResult SupportEndpoints::appUpdate(ApiCall &call)
{
    const int flag = m_store.options().updateFlag;
    // An empty configured message falls back to the one for the flag.
    const QString message = m_store.options().updateMessage.isEmpty() ? defaultUpdateMessage(flag) : m_store.options().updateMessage;
    // The app's own version is echoed back; without one, 1.0.0 is reported.
    const QString version = call.queryValue(u"app_version"_s);
    return ApiResult::success(QJsonObject{{u"update"_s, QJsonObject{
        {u"app_version"_s, version.isEmpty() ? u"1.0.0"_s : version},
        {u"update_msg_url"_s, u"https://www.zuvel.example/app"_s},
        {u"update_msg"_s, message},
        {u"update_type"_s, flag},
        {u"update_flag"_s, flag},
    }}});
}

ApiResult SupportEndpoints::registerDevice(ApiCall &call)
{
    JsonFields in(call.body);
    QJsonObject device;
    for (const QString &key : {u"device_os"_s, u"device_language"_s, u"device_region"_s, u"device_memory"_s, u"phone_model"_s, u"device_model"_s})
        device.insert(key, in.text(Field{key, u"the device information"_s, Field::Ask::Given}, true));
    if (!in.ok())
        return ApiResult::failure(400, ErrorCode::BadRequest, in.error());
    // The id is new on every call, so the same device registering twice gets two entries.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_store.devices().insert(id, device);
    return ApiResult::success(QJsonObject{{u"device_id"_s, id}});
}

ApiResult SupportEndpoints::registerDeviceToken(ApiCall &call)
{
    JsonFields in(call.body);
    // Trimmed first so surrounding whitespace does not fail the hex check.
    const QString token = in.text(DeviceToken).trimmed();
    if (!in.ok())
        return ApiResult::failure(400, ErrorCode::BadRequest, in.error());
    // The whole token must be 2 to 512 hex digits of either case.
    static const QRegularExpression hex(u"\\A[0-9A-Fa-f]{2,512}\\z"_s);
    if (!hex.match(token).hasMatch())
        return ApiResult::failure(400, ErrorCode::BadRequest, DeviceToken.unreadable());
    // Replaces any token the signed-in account had before.
    m_store.account(call.email)->deviceToken = token;
    return ApiResult::success(QJsonObject{{u"message"_s, u"Your device is registered for notifications."_s}});
}

ApiResult SupportEndpoints::countries(ApiCall &)
{
    const QJsonArray results = m_store.countries();
    return ApiResult::success(QJsonObject{{u"count"_s, results.size()}, {u"results"_s, results}});
}
