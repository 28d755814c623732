#pragma once

#include <optional>

#include <QJsonObject>
#include <QString>

#include "network/NetworkRequestConstants.h"
#include "network/SentChanges.h"
#include "network/ServiceRequestModel.h"

struct HttpError;
struct HttpResponse;

// Runs one API call: checks the network, forms the address (base + module +
// method, by ApiAddress), sends it with the standard headers on the shared
// client object, and turns the answer's {"status", "data"} envelope into the
// "data" object or an AppError; only a 2xx status can make a success. The
// callback runs exactly once on the main thread (before execute returns when
// offline), except when the server reports an expired access (401, code
// accessTokenExpiredCodeConstant) to a request made signed in while the
// service countries are known: then the app is signed out through
// SessionExpiryHandler and the callback is not called.
// Made signed in is TokenAdapter::carriedSessionToken of the request as it
// went out. A request made without the session's token is never a sign-out:
// its 401, whatever its code, is the server's answer to it, told in the
// server's words (AppError::isRefusal) like any other refusal.
// An answer that arrives after a sign-out (UserSession) reaches nobody: the
// callback is not called and nothing of the answer is read. A request
// whose address would hold a blank or dot segment is never sent; its
// callback hears why before execute returns.
// A request with a data callback (ServiceRequestModel::dataCallback) has
// its answer read once, from its text, by the mapper's own reader: a success
// envelope hands its data object on as read; any other answer goes by the
// same rules as above, on the parsed object.
// A change the person made (RequestSignatureProtocol::change: any request
// but a GET, a dispensable one, sign-in or a code asked for again) is
// followed from its send until its answer has been handled (SentChanges), so
// a sign-out that its answer will no longer reach can tell whether it may
// have been saved. The HTTP status speaks first: an answer cut after its
// status line is told as that status whole with a body that cannot be read
// (a 401 or 403 goes the token adapter's refresh road before that). A change
// that fails without a status after it went out, or whose success was cut
// short (none in time included: HttpError::requestSent), may have been
// saved, and is told so (NetworkRequestConstants::MayBeSavedMSG,
// AppError::mayHaveBeenSaved); only one that never left is told as a
// server that could not be reached or took too long. A password that may
// have changed is no longer remembered.
// A dispensable request (RequestSignatureProtocol::isDispensable) is
// answered within dispensableAnswerDeadline(), a token refresh it waits for
// included, else it fails as one the server took too long to answer; one
// whose answer is heard late (RequestSignatureProtocol::isHeardLate) has the
// API's usual time-outs, its waiter bounding its own wait.
// Make one per request; the pending answer keeps what it needs alive.
class NetworkService
{
public:
    // A few seconds: the update check answers in well under one on any
    // network that carries the app's lists. The start waits for its own
    // requests nobody asked for no longer than this, all of them together;
    // the push token's registration is given up after it.
    static constexpr double dispensableAnswerSeconds = 5.0;
    [[nodiscard]] static double dispensableAnswerDeadline();
    // For tests, which run it short; 0 puts back dispensableAnswerSeconds.
    static void setDispensableAnswerDeadline(double seconds);

    NetworkService();
    NetworkService(const NetworkService &) = default;
    NetworkService &operator=(const NetworkService &) = default;
    virtual ~NetworkService() = default;

    virtual void execute(const ServiceRequestModel &request);

    [[nodiscard]] const QString &movrelServer() const { return m_movrelServer; }

private:
    void initiateBaseApiRequestCall(const QString &friendlyName, const QString &module, const QString &method,
                                    HttpMethod requestMethod, const std::optional<QJsonObject> &params,
                                    ParameterEncoding encoding, const ApiCallback &completionHandler,
                                    const ApiDataCallback &dataHandler, std::optional<SentChanges::Kind> change,
                                    bool givenUpAtDeadline);
    void handleAnswer(const HttpResponse &response, const std::optional<QJsonObject> &params,
                      const ApiCallback &completionHandler) const;
    void handleTextAnswer(const HttpResponse &response, const std::optional<QJsonObject> &params,
                          const ApiCallback &completionHandler, const ApiDataCallback &dataHandler) const;
    void handleFailureCase(const HttpError &error, const ApiCallback &completionHandler,
                           std::optional<int> statusCode) const;
    // madeSignedIn: the request carried the session's token (see above).
    void validateServerResponse(const QJsonObject &json, std::optional<int> statusCode, bool madeSignedIn,
                                const ApiCallback &completionHandler) const;
    void handleSuccesCase(const QJsonObject &json, const ApiCallback &completionHandler) const;
    void handleErrorCase(const QJsonObject &json, std::optional<int> statusCode, bool madeSignedIn,
                         const ApiCallback &completionHandler) const;

    QString m_movrelServer;
    NetworkRequestConstants m_constants;
    // What the request on its way changes, if anything.
    std::optional<SentChanges::Kind> m_change;
};
