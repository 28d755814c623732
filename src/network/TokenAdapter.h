#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QMutex>
#include <QString>

#include "core/UserSession.h"
#include "network/TokenRefresh.h"
#include "platform/http/HttpRequestAdapter.h"
#include "platform/http/HttpRequestRetrier.h"

class HttpSession;

// Installed on the shared client object as adapter and retrier.
//
// Adapt: every request under the API base address (ApiAddress::isUnder)
// gets the standard headers, "Authorization" whenever an access token is
// stored, except requests marked withoutAuthorization (sign-in, sign-up,
// one-time code), which never carry it.
//
// Retry: a request answered 401 or 403 (whole, or cut after its status line)
// is held while one refresh of the token pair runs (TokenRefresh, on a
// client object of its own, with the refresh token read from the keychain
// at that moment); then every held request is re-sent, in the order it was held,
// with the new token, or fails. A request refused for a
// token that a finished refresh has replaced since it went out is re-sent at
// once with the stored token, without another refresh. Each request is
// re-sent at most once; marked requests, requests that went out without the
// session's access token (made signed out: a refresh could not help them,
// and their 401 is the server's answer) and other failures are never
// retried, and start no refresh.
// Only a refresh the server refused (TokenRefresh::Verdict::Refused) posts
// "LogoutRequired" and deletes the access and refresh tokens; the held
// requests then end with their own 401 or 403. A refresh without a verdict
// (no answer, a server failure, an answer that is not the server's) changes
// nothing, and the held requests fail with what happened to it, in the
// app's words for that.
//
// Changes (SentChanges): each send of one is noted as it leaves, each 401 or
// 403 as a refusal the server did none of.
//
// Sessions: a request sent before a sign-out (UserSession) is never held or
// re-sent, and a refresh answered after a sign-out neither stores its pair
// nor signs anyone out; requests of the new session that waited for it get a
// refresh of their own.
class TokenAdapter final : public HttpRequestAdapter, public HttpRequestRetrier
{
public:
    // HttpRequest user-info key of requests that must go without "Authorization".
    static inline const QString withoutAuthorizationKey = QStringLiteral("withoutAuthorization");
    // HttpRequest user-info key of the session generation a request was sent
    // in; a request without it counts as sent in the current session.
    static inline const QString sessionKey = QStringLiteral("sessionGeneration");

    TokenAdapter();
    ~TokenAdapter() override;
    Q_DISABLE_COPY_MOVE(TokenAdapter)

    // Whether a request went out, as it was sent (adapted), with the
    // session's access token: the one test of "made signed in". Only such a
    // request's 401 or 403 can be helped by a new token (should), and only
    // its expired access signs the person out (NetworkService); a request
    // made without one (signed out, or marked withoutAuthorization) is
    // refused about itself.
    [[nodiscard]] static bool carriedSessionToken(const HttpRequest &sent);

    [[nodiscard]] HttpRequest adapt(const HttpRequest &request) override;
    void should(HttpSession &session, const FailedRequest &failed, RetryCompletion completion) override;

    [[nodiscard]] bool isRefreshing() const;
    // The client object the refresh goes out on, of its own.
    [[nodiscard]] const HttpSession &refreshSession() const { return *m_sessionManager; }

private:
    struct RefreshOutcome
    {
        TokenRefresh::Answer answer;
        bool sessionEnded = false; // answered after a sign-out: ignored
    };
    struct HeldRequest
    {
        UserSession::Generation session = 0;
        RetryCompletion completion;
    };
    // The request with the standard headers of this moment.
    [[nodiscard]] HttpRequest withHeaders(const HttpRequest &request) const;
    // The token the request went out with is no longer the stored one.
    [[nodiscard]] bool carriesReplacedToken(const HttpRequest &sent) const;
    void refreshTokens(std::function<void(const RefreshOutcome &)> completion);
    void finishRefresh(const RefreshOutcome &outcome);

    std::unique_ptr<HttpSession> m_sessionManager;
    mutable QMutex m_lock;
    QString m_baseURLString;
    bool m_isRefreshing = false;
    QList<HeldRequest> m_requestsToRetry;
};
