#pragma once

#include <QString>
#include <QtGlobal>

#include "core/UserSession.h"

class HttpRequest;

// The changes the person made (NetworkService says which requests are
// changes) from their send until their answer has been handled, and what the
// server can have done with each, so a sign-out that cuts them off tells
// only what is true: a change that left, its answer not come, may have been
// saved; one the server refused for its token (401 or 403, held by the token
// adapter for a refresh), or that never left, was not.
//
// NetworkService marks a change as it sends it and forgets it once its
// answer is handled; the token adapter, which sees every send and every
// refusal, says which of the two it is in between.
// Any thread.
namespace SentChanges {

using Id = quint64;

enum class Kind {
    Change,
    PasswordChange, // the password the person signs in with
    SignUpStep,     // the account made, or its number verified: seen by signing in
};

// What a session's changes leave to tell as it ends, from the least to the
// most the person needs to know.
enum class Fate {
    None,                 // no change was on its way
    NotSaved,             // each was refused for its token, or never left
    MayBeSaved,           // one had left: the server may have saved it
    PasswordMayBeChanged, // a password change had left: the new one may be in force
};

// HttpRequest user-info key under which a change carries its id.
inline const QString key = QStringLiteral("sentChange");

// A change of session about to be sent as request; its answer has not come.
Id mark(HttpRequest &request, UserSession::Generation session, Kind kind);
// The request goes on the wire (each send and send again).
void sending(const HttpRequest &request);
// The server answered the request 401 or 403: it took none of it.
void refused(const HttpRequest &request);
// Its answer has been handled.
void forget(Id id);

[[nodiscard]] Fate fateOf(UserSession::Generation session);

} // namespace SentChanges
