#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "HttpTypes.h"

// The outcome of one API call, written by the router into the answer envelope:
// {"status":"success","data":{…}} or {"status":"error","data":{"error":…,"code":…}}.
struct ApiResult
{
    int status = 200;
    QJsonObject data;
    QString error;
    QString code;

    [[nodiscard]] static ApiResult success(QJsonObject data) { return ApiResult{200, std::move(data), {}, {}}; }
    [[nodiscard]] static ApiResult failure(int status, QString code, QString error)
    {
        return ApiResult{status, {}, std::move(error), std::move(code)};
    }
    [[nodiscard]] bool failed() const { return !code.isEmpty(); }
};

// Gives a slow endpoint's result later, on the main thread, exactly once.
using ApiReply = std::function<void(const ApiResult &)>;

// Failure codes of the API, sent as text. 1005 with HTTP 401 is what the app
// takes as expired access; 4001 is an account whose phone is not verified.
namespace ErrorCode {
inline const QString AccessExpired = QStringLiteral("1005");
inline const QString RefreshRefused = QStringLiteral("1006");
inline const QString BadRequest = QStringLiteral("4000");
inline const QString NotVerified = QStringLiteral("4001");
inline const QString WrongCredentials = QStringLiteral("4002");
inline const QString WrongCode = QStringLiteral("4003");
inline const QString NotFound = QStringLiteral("4004");
inline const QString MethodNotAllowed = QStringLiteral("4005");
inline const QString WeakPassword = QStringLiteral("4006");
inline const QString AlreadyVerified = QStringLiteral("4007");
inline const QString TimedOut = QStringLiteral("4008");
inline const QString EmailTaken = QStringLiteral("4009");
inline const QString OutsideZones = QStringLiteral("4010");
inline const QString SlotUnavailable = QStringLiteral("4011");
inline const QString NotCancellable = QStringLiteral("4012");
inline const QString TooLarge = QStringLiteral("4013");
inline const QString Busy = QStringLiteral("5003");
} // namespace ErrorCode

// One call as the endpoint handlers see it.
struct ApiCall
{
    const HttpRequest &http;
    QJsonObject body;          // the parsed JSON body of a POST
    QStringList pathArgs;      // decoded path segments matched by "{}" in the route
    QString email;             // the signed-in account, for protected endpoints
    QString accessToken;       // the token the call came with, for protected endpoints

    [[nodiscard]] QString queryValue(const QString &key) const
    {
        return http.query.queryItemValue(key, QUrl::FullyDecoded);
    }
    [[nodiscard]] bool hasQuery(const QString &key) const { return http.query.hasQueryItem(key); }
};
