#pragma once

#include <optional>

#include <QString>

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

// POST to address with {"refresh_token": refreshToken, "email": the stored
// e-mail, or null when none is stored}.
[[nodiscard]] HttpRequest request(const QString &address, const QString &refreshToken);

// The new pair when the answer is a JSON object whose "data" object holds
// "access_token" and "refresh_token" as text; nothing else is read, not even
// the status.
[[nodiscard]] std::optional<TokenPair> tokenPair(const HttpResponse &response);

// No whole answer came (offline, time-out, dropped connection): the stored
// pair may still be good, so nobody is signed out for it.
[[nodiscard]] bool gotNoAnswer(const HttpResponse &response);

} // namespace TokenRefresh
