#include "network/NetworkService.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringList>

#include <memory>

#include "core/AppErrorType.h"
#include "core/LogPrinter.h"
#include "core/MVDataHandler.h"
#include "core/UserSession.h"
#include "core/NetworkReachability.h"
#include "core/Zuvel_Keys.h"
#include "network/ApiAddress.h"
#include "network/LogRedaction.h"
#include "network/MVNetworkHeaders.h"
#include "network/PathSegment.h"
#include "network/RequestManager.h"
#include "network/SentChanges.h"
#include "network/SessionExpiryHandler.h"
#include "network/TokenAdapter.h"
#include "platform/http/HttpSession.h"

Q_LOGGING_CATEGORY(lcNetwork, "zuvel.network")

namespace {

constexpr int kClientErrorWithoutMeaning = 38040;

QString describeStatus(std::optional<int> status)
{
    return status ? QString::number(*status) : QStringLiteral("nil");
}

QString describeResponse(const HttpResponse &response)
{
    if (!response.statusCode)
        return QStringLiteral("nil");
    QStringList headers;
    for (const auto &[name, value] : response.headers)
        headers << QString::fromLatin1(name) + QStringLiteral(": ") +
                       (LogRedaction::isSecretKey(QString::fromLatin1(name)) ? QStringLiteral("<redacted>")
                                                                             : QString::fromUtf8(value));
    return QStringLiteral("<HTTPResponse: %1 { status code: %2, headers { %3 } }>")
        .arg(LogRedaction::describeUrl(response.request.urlString()), QString::number(*response.statusCode),
             headers.join(QStringLiteral("; ")));
}

void logAnswer(const HttpResponse &response, const std::optional<QJsonObject> &params)
{
    qCDebug(lcPersonalData).noquote() << "calling request with params ====>"
                                      << (params ? LogRedaction::describe(*params) : QStringLiteral("nil"));
    qCDebug(lcPersonalData).noquote() << "response" << describeStatus(response.statusCode) << "\n"
                                      << describeResponse(response);
}

// Only a 2xx status makes a success, whatever the envelope says.
bool isSuccessStatus(std::optional<int> statusCode)
{
    return statusCode && *statusCode >= 200 && *statusCode < 300;
}

double &dispensableDeadline()
{
    static double seconds = NetworkService::dispensableAnswerSeconds;
    return seconds;
}

} // namespace

double NetworkService::dispensableAnswerDeadline()
{
    return dispensableDeadline();
}

void NetworkService::setDispensableAnswerDeadline(double seconds)
{
    dispensableDeadline() = seconds > 0 ? seconds : dispensableAnswerSeconds;
}

NetworkService::NetworkService()
    : m_movrelServer(mvApiBaseUrl())
{
}

void NetworkService::execute(const ServiceRequestModel &request)
{
    const auto signature = request.signature();
    // A value in the address that is not one segment would steer the
    // request elsewhere ("track/../status/" is "status/"): nothing is sent.
    for (const QString &value : signature->pathValues()) {
        if (!PathSegment::isUsable(value)) {
            qCWarning(lcNetwork) << "not sent:" << signature->friendlyName() << "has a blank or dot value in its address";
            if (const ApiCallback callback = request.apiCallback())
                callback(std::nullopt, AppError::make(0, m_constants.InvalidPathValueMSG()));
            return;
        }
    }
    initiateBaseApiRequestCall(signature->friendlyName(), signature->apiModule(), signature->apiMethod(),
                               signature->apiMethodType(), request.apiParams(), signature->encoding(),
                               request.apiCallback(), request.dataCallback(), signature->change(),
                               signature->isDispensable() && !signature->isHeardLate());
}

void NetworkService::initiateBaseApiRequestCall(const QString &friendlyName, const QString &module,
                                                const QString &method, HttpMethod requestMethod,
                                                const std::optional<QJsonObject> &params, ParameterEncoding encoding,
                                                const ApiCallback &completionHandler,
                                                const ApiDataCallback &dataHandler,
                                                std::optional<SentChanges::Kind> change, bool givenUpAtDeadline)
{
    if (!isConnectedToInternet()) {
        if (completionHandler) {
            const AppErrorPtr noNetwork = AppError::make(0, m_constants.NotInternetConnectionMSG());
            noNetwork->setTransportFailure(true);
            completionHandler(std::nullopt, noNetwork);
        }
        return;
    }

    const QString urlString = ApiAddress::join(m_movrelServer, module + method);
    QMap<QString, QString> headers = MVNetworkHeaders(friendlyName).headers();
    // Sign-in, sign-up and the code request are made without a session.
    const bool withoutAuthorization = friendlyName == u"Login" || friendlyName == u"Sign Up" || friendlyName == u"Get OTP";
    if (withoutAuthorization)
        headers.remove(QStringLiteral("Authorization"));

    // The address holds tracking numbers and coordinates, the headers the device id.
    qCDebug(lcPersonalData).noquote() << "responseJSON is calling urlString value ====>"
                                      << LogRedaction::describeUrl(urlString);
    qCDebug(lcPersonalData).noquote() << "responseJSON is calling headers value ====>"
                                      << LogRedaction::describeHeaders(headers);

    QList<QPair<QByteArray, QByteArray>> headerList;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerList.append({it.key().toLatin1(), it.value().toUtf8()});
    HttpRequest request = HttpRequest::make(toClientMethod(requestMethod), urlString, params, toClientEncoding(encoding),
                                            headerList);
    if (withoutAuthorization)
        request.setUserInfo(TokenAdapter::withoutAuthorizationKey, true);
    // The answer belongs to the session that asked: after a sign-out it is
    // neither stored nor shown, and nothing is refreshed or re-sent for it.
    const UserSession::Generation session = UserSession::shared().generation();
    request.setUserInfo(TokenAdapter::sessionKey, QVariant::fromValue(session));
    request.setReadsJsonText(bool(dataHandler));
    // Nothing the person does waits on it: it holds nothing for long.
    if (givenUpAtDeadline)
        request.setAnswerDeadline(dispensableAnswerDeadline());
    // A change the person made is followed until its answer has been
    // handled, so a sign-out meanwhile knows whether it may have been saved;
    // and its failure is worded by what became of it.
    m_change = change;
    const std::optional<SentChanges::Id> changeId =
        change ? std::optional(SentChanges::mark(request, session, *change)) : std::nullopt;

    // The handler keeps a copy of this service, the parameters and the callback.
    const auto self = std::make_shared<NetworkService>(*this);
    RequestManager::sharedInstance().manager().responseJSON(
        request, true, [self, params, completionHandler, dataHandler, session, changeId](const HttpResponse &response) {
            // Followed until handled: a sign-out its own answer brings (an
            // expired access) knows what became of it.
            const auto handled = qScopeGuard([changeId] {
                if (changeId)
                    SentChanges::forget(*changeId);
            });
            if (!UserSession::shared().isCurrent(session)) {
                qCDebug(lcNetwork) << "answer for an ended session dropped";
                return;
            }
            if (dataHandler && response.object)
                self->handleTextAnswer(response, params, completionHandler, dataHandler);
            else
                self->handleAnswer(response, params, completionHandler);
        });
}

void NetworkService::handleTextAnswer(const HttpResponse &response, const std::optional<QJsonObject> &params,
                                      const ApiCallback &completionHandler, const ApiDataCallback &dataHandler) const
{
    const JsonData &json = *response.object;
    if (response.isSuccess() && isSuccessStatus(response.statusCode)) {
        const QJsonValue status = json.value(m_constants.Status());
        const std::optional<JsonData> data = json.object(m_constants.Data());
        if (status.isString() && status.toString() == m_constants.Success() && data) {
            logAnswer(response, params);
            qCDebug(lcPersonalData).noquote() << "initiateBaseApiRequestCall success"
                                              << LogRedaction::describe(json.toObject());
            dataHandler(data, AppError::make(0, QString()));
            return;
        }
    }
    // Everything else (a refusal, an envelope without data...) is small:
    // parsed, it takes the rules every answer takes.
    HttpResponse parsed = response;
    parsed.json = json.toObject();
    parsed.object.reset();
    handleAnswer(parsed, params, completionHandler);
}

void NetworkService::handleAnswer(const HttpResponse &response, const std::optional<QJsonObject> &params,
                                  const ApiCallback &completionHandler) const
{
    logAnswer(response, params);

    if (response.isSuccess()) {
        if (response.json.isObject()) {
            const QJsonObject object = response.json.toObject();
            qCDebug(lcPersonalData).noquote() << "initiateBaseApiRequestCall success" << LogRedaction::describe(object);
            validateServerResponse(object, response.statusCode, TokenAdapter::carriedSessionToken(response.request),
                                   completionHandler);
        } else {
            // An array, a bare value or an empty answer: no envelope.
            HttpError error;
            error.code = 0;
            handleFailureCase(error, completionHandler, response.statusCode);
        }
        return;
    }

    // Error envelopes come with non-2xx statuses; read them when the body is a JSON object.
    if (response.data && !response.data->isEmpty() && response.statusCode) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*response.data, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            validateServerResponse(document.object(), response.statusCode,
                                   TokenAdapter::carriedSessionToken(response.request), completionHandler);
            return;
        }
    }
    // A status that came is the server's word, also when the answer was cut
    // after it: told as the same status whole with a body that cannot be
    // read. Only a success cut short leaves open what the server did: it is
    // told as a request that got no answer.
    const bool successCutShort = isSuccessStatus(response.statusCode) && !response.data;
    handleFailureCase(*response.error, completionHandler, successCutShort ? std::nullopt : response.statusCode);
}

void NetworkService::handleFailureCase(const HttpError &error, const ApiCallback &completionHandler,
                                       std::optional<int> statusCode) const
{
    if (!completionHandler)
        return;
    if (error.code == kClientErrorWithoutMeaning) {
        completionHandler(std::nullopt, AppError::make(0, m_constants.WrongMSG()));
    } else if (statusCode) {
        // The table's words are a verdict on the request ("does not
        // exist", "login again"): only for a status that gives one. Any
        // other answer without its envelope is the server's failure.
        const QString message = NetworkRequestConstants::isVerdictStatus(*statusCode)
                                    ? AppErrorType::typeForHTTPCode(*statusCode).message()
                                    : m_constants.FailureMSG(HttpError::Fault::Server);
        completionHandler(std::nullopt, AppError::make(*statusCode, message));
    } else {
        const bool transport = error.kind == HttpError::Kind::Transport && error.code != HttpError::Cancelled;
        // A change that went out and got no whole answer (none, or a
        // success cut short, or none in time) may have been saved: never
        // "could not be reached".
        const bool mayBeSaved = m_change && transport && error.requestSent;
        if (mayBeSaved && *m_change == SentChanges::Kind::PasswordChange) {
            // The remembered password may be the old one now: sign-in must
            // not offer it, as a change answered lets it go.
            MVDataHandler::shared().setUserPassword(QString());
        }
        const AppErrorPtr failure = AppError::make(
            error.code, mayBeSaved ? m_constants.MayBeSavedMSG(*m_change) : m_constants.FailureMSG(error.fault()));
        failure->setTransportFailure(transport);
        failure->setMayHaveBeenSaved(mayBeSaved);
        if (mayBeSaved)
            qCInfo(lcNetwork) << "a change got no whole answer after it went out; told as perhaps saved";
        completionHandler(std::nullopt, failure);
    }
}

void NetworkService::validateServerResponse(const QJsonObject &json, std::optional<int> statusCode,
                                            bool madeSignedIn, const ApiCallback &completionHandler) const
{
    const QJsonValue status = json.value(m_constants.Status());
    if (!status.isString()) {
        if (completionHandler)
            completionHandler(std::nullopt, AppError::make(0, m_constants.WrongMSG()));
        return;
    }
    // A status outside 2xx is a failure whatever the envelope says: read as
    // a refusal, it gives the server's error text when there is one, else
    // the generic one.
    if (status.toString() == m_constants.Success() && isSuccessStatus(statusCode))
        handleSuccesCase(json, completionHandler);
    else
        handleErrorCase(json, statusCode, madeSignedIn, completionHandler);
}

void NetworkService::handleSuccesCase(const QJsonObject &json, const ApiCallback &completionHandler) const
{
    if (!completionHandler)
        return;
    const QJsonValue data = json.value(m_constants.Data());
    if (data.isObject())
        completionHandler(data.toObject(), AppError::make(0, QString()));
    else {
        const AppErrorPtr nothingToTell = AppError::make(0, m_constants.NoDataMSG());
        nothingToTell->setSuccessWithoutData(true);
        completionHandler(std::nullopt, nothingToTell);
    }
}

void NetworkService::handleErrorCase(const QJsonObject &json, std::optional<int> statusCode, bool madeSignedIn,
                                     const ApiCallback &completionHandler) const
{
    const QJsonValue data = json.value(m_constants.Data());
    const QJsonValue errorText = data.toObject().value(m_constants.Error());
    if (!data.isObject() || !errorText.isString()) {
        if (completionHandler)
            completionHandler(std::nullopt, AppError::make(0, m_constants.WrongMSG()));
        return;
    }
    const QString message = errorText.toString();
    // The server's words: its answer about the request, or, under a status
    // that says it failed, its failure.
    const bool refused = !statusCode || isSuccessStatus(statusCode)
                         || NetworkRequestConstants::isVerdictStatus(*statusCode);
    const auto refusal = [refused](int code, const QString &text) {
        const AppErrorPtr error = AppError::make(code, text);
        error->setRefusal(refused);
        return error;
    };
    const QJsonValue codeValue = data.toObject().value(m_constants.Code());
    if (!codeValue.isString()) {
        if (completionHandler)
            completionHandler(std::nullopt, refusal(0, message));
        return;
    }
    bool isNumber = false;
    const int code = codeValue.toString().toInt(&isNumber, 10);

    // Only the session whose token the request carried can have expired: a
    // request made without one (sign-in, a password reset) is refused about
    // itself, whatever its code, and is told so below.
    if (isNumber && code == accessTokenExpiredCodeConstant && statusCode == 401 && madeSignedIn) {
        qCInfo(lcNetwork) << "access expired (status 401, code 1005) for a request made signed in; signing out";
        MVDataHandler::shared().logOutClearAccessToken(UserSession::Ending::Forced);
        const auto countries = MVDataHandler::shared().appServiceCountry();
        if (countries && countries->results && !countries->results->isEmpty()) {
            SessionExpiryHandler::sessionExpired();
            return;
        }
        if (completionHandler)
            completionHandler(std::nullopt, refusal(accessTokenExpiredCodeConstant, message));
        return;
    }
    if (!madeSignedIn && (statusCode == 401 || statusCode == 403))
        qCInfo(lcNetwork).nospace() << "status " << *statusCode << " (code " << (isNumber ? code : 0)
                                    << ") to a request made signed out; told as the server's answer";
    if (completionHandler)
        completionHandler(std::nullopt, refusal(isNumber ? code : 0, message));
}
