/*
 * Builds the token-refresh request and reads its answer into a verdict for the session. request()
 * sends the given refresh token and the device's stored e-mail as a JSON POST. read() first looks
 * for a new token pair in a successful JSON object. Failing that, it looks for a refusal envelope
 * under a verdict status. Otherwise it keeps a failure for the requests that waited. tokenPair()
 * holds the one answer shape that counts as a renewal.
 */
#include "network/TokenRefresh.h"

#include <QJsonObject>

#include "core/DeviceRepository.h"
#include "core/Repository.h"
#include "network/ApiAddress.h"
#include "network/NetworkRequestConstants.h"

namespace {

// Returns nullopt unless "data" is an object and both tokens are strings;
// {"data":{"access_token":"a"}} gives nullopt, as does a number in place of either token.
std::optional<TokenRefresh::TokenPair> tokenPair(const QJsonObject &answer)
{
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // On a non-object "data", toObject() gives an empty object, so these lookups come back
    // undefined instead of failing; the check below then rejects them.
    const QJsonValue access = data.toObject().value(QStringLiteral("access_token"));
    const QJsonValue refresh = data.toObject().value(QStringLiteral("refresh_token"));
    if (!data.isObject() || !access.isString() || !refresh.isString())
        return std::nullopt;
    return TokenRefresh::TokenPair{access.toString(), refresh.toString()};
}

} // namespace

HttpRequest TokenRefresh::request(const QString &refreshToken)
{
    // An invalid variant (no e-mail stored) is sent as JSON null, so the key is always present.
    const QVariant email = Repository::device().objectForKey(Repository::DeviceSpecific::email);
    const QJsonObject body{
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("email"), email.isValid() ? QJsonValue::fromVariant(email) : QJsonValue(QJsonValue::Null)},
    };
    return HttpRequest::make("POST", ApiAddress::of(QStringLiteral("login/refresh/")), body,
                             HttpRequest::ParameterEncoding::JsonBody);
}

TokenRefresh::Answer TokenRefresh::read(const HttpResponse &response)
{
    Answer answer;
    answer.statusCode = response.statusCode;
    // Parsed once by the client: an answer that is no JSON object carries
    // its error instead.
    const bool isObject = response.isSuccess() && response.json.isObject();
    // The body stays empty unless the answer succeeded and is an object, so the envelope check
    // below never reads an error body.
    const QJsonObject body = isObject ? response.json.toObject() : QJsonObject();
    if (isObject) {
        if (std::optional<TokenPair> pair = tokenPair(body)) {
            answer.verdict = Verdict::Renewed;
            answer.pair = std::move(pair);
            return answer;
        }
    }
    // A missing status reads as 0, which falls outside 200–299 below.
    const int status = response.statusCode.value_or(0);
    if (isObject && NetworkRequestConstants::isVerdictStatus(status)
        && body.value(NetworkRequestConstants().Status()).isString()) {
        answer.verdict = Verdict::Refused;
        return answer;
    }
    // An error from the client wins over one made up here.
    if (response.error) {
        answer.failure = *response.error; // no answer, or none that could be read
    } else {
        // Read, but no word on the token: the server's failure.
        const bool answered = status >= 200 && status < 300;
        // A 200 whose object lacks the pair gives BadResponse; any other status, or none (0),
        // gives StatusValidation.
        answer.failure = HttpError{answered ? HttpError::Kind::BadResponse : HttpError::Kind::StatusValidation,
                                   HttpError::BadServerResponse};
    }
    return answer;
}
