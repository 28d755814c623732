#pragma once

#include <optional>

#include <QString>

#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpResponse.h"

// The token-pair refresh that RequestManager (launch, foreground) and
// TokenAdapter (after a 401/403) both send: its body and how its answer reads.
namespace TokenRefresh {

struct TokenPair
{
    QString accessToken;
    QString refreshToken;
};

// What a refresh answer says of the session.
enum class Verdict {
    Renewed,   // a new pair
    Refused,   // the server refused the refresh token: the session is over
    NoVerdict, // no answer, or one that says nothing of the token: the session stands
};

struct Answer
{
    Verdict verdict = Verdict::NoVerdict;
    std::optional<TokenPair> pair; // Renewed only
    // NoVerdict only: what the requests that waited for it fail with, so
    // they are told what happened (no answer, too long, a server failure).
    HttpError failure;
    std::optional<int> statusCode; // the HTTP status, when an answer came
};

// POST to the API's "login/refresh/" (ApiAddress) with {"refresh_token":
// refreshToken, "email": the stored e-mail, or null when none is stored}:
// one address for every refresh, at launch, on return to the app and after
// a refused request.
[[nodiscard]] HttpRequest request(const QString &refreshToken);

// Reads an answer to request(), asked for without status validation.
// Renewed: a JSON object whose "data" object holds "access_token" and
// "refresh_token" as text, whatever the status. Refused: else a status that
// answers about the request (4xx but 408 and 429) with the server's envelope
// (a JSON object with a "status" text) as its body. NoVerdict: anything else:
// no answer, a server failure (5xx), "try again later" (408, 429), a body
// that is not the envelope (a proxy's page), or a 2xx without the pair,
// which says the server took the refresh token, not that it refused it.
[[nodiscard]] Answer read(const HttpResponse &response);

} // namespace TokenRefresh
