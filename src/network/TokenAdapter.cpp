#include "network/TokenAdapter.h"

#include <QLoggingCategory>
#include <QMutexLocker>

#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "network/ApiAddress.h"
#include "network/MVNetworkHeaders.h"
#include "network/SentChanges.h"
#include "network/TokenRefresh.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpSession.h"

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {

HttpClientConfiguration refreshConfiguration()
{
    // The refresh holds every waiting request: give up on a silent server
    // as the shared client object would.
    HttpClientConfiguration configuration;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 60;
    return configuration;
}

bool isMarkedWithoutAuthorization(const HttpRequest &request)
{
    return request.userInfo(TokenAdapter::withoutAuthorizationKey).toBool();
}

UserSession::Generation sessionOf(const HttpRequest &request)
{
    const QVariant session = request.userInfo(TokenAdapter::sessionKey);
    return session.isValid() ? session.value<UserSession::Generation>() : UserSession::shared().generation();
}

} // namespace

TokenAdapter::TokenAdapter()
    : m_sessionManager(std::make_unique<HttpSession>(refreshConfiguration()))
    , m_baseURLString(mvApiBaseUrl())
{
}

TokenAdapter::~TokenAdapter() = default;

bool TokenAdapter::carriedSessionToken(const HttpRequest &sent)
{
    const std::optional<QByteArray> authorization = sent.header("Authorization");
    return authorization && MVNetworkHeaders::isSessionAuthorization(QString::fromLatin1(*authorization));
}

bool TokenAdapter::isRefreshing() const
{
    QMutexLocker locker(&m_lock);
    return m_isRefreshing;
}

HttpRequest TokenAdapter::adapt(const HttpRequest &request)
{
    // Called as the request goes out: a change is on its way from here.
    SentChanges::sending(request);
    return withHeaders(request);
}

HttpRequest TokenAdapter::withHeaders(const HttpRequest &request) const
{
    if (!ApiAddress::isUnder(m_baseURLString, request.urlString()))
        return request;

    QMap<QString, QString> headers = MVNetworkHeaders(QString()).headers();
    const bool withoutAuthorization = isMarkedWithoutAuthorization(request);
    if (!TokenManager::token(TokenKey::authToken) || withoutAuthorization)
        headers.remove(QStringLiteral("Authorization"));

    HttpRequest adapted = request;
    if (withoutAuthorization)
        adapted.removeHeader("Authorization");
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        adapted.setHeader(it.key().toLatin1(), it.value().toUtf8());
    return adapted;
}

void TokenAdapter::should(HttpSession &, const FailedRequest &failed, RetryCompletion completion)
{
    QMutexLocker locker(&m_lock);
    const bool unauthorised = failed.httpStatus && (*failed.httpStatus == 401 || *failed.httpStatus == 403);
    // Refused for its token: whatever it asked, the server did none of it.
    if (unauthorised)
        SentChanges::refused(failed.request);
    // Requests sent without a token (marked so, or made signed out) cannot
    // be helped by a new one; a request refused again right after a refresh
    // is not re-sent forever; and nobody waits any more for a request of a
    // signed-out account.
    const UserSession::Generation session = sessionOf(failed.request);
    if (!unauthorised || isMarkedWithoutAuthorization(failed.request) || !carriedSessionToken(failed.request)
        || failed.retryCount > 0 || !UserSession::shared().isCurrent(session)) {
        completion(false, 0.0);
        return;
    }
    // A refresh that ended since the request went out has already replaced
    // the token it was refused for: the token in hand may do, so it is sent
    // again with that one rather than spending the new refresh token.
    if (!m_isRefreshing && carriesReplacedToken(failed.request)) {
        completion(true, 0.0);
        return;
    }
    m_requestsToRetry.append({session, completion});
    if (!m_isRefreshing)
        refreshTokens([this](const RefreshOutcome &outcome) { finishRefresh(outcome); });
}

bool TokenAdapter::carriesReplacedToken(const HttpRequest &sent) const
{
    const std::optional<QByteArray> now = withHeaders(sent).header("Authorization");
    return now && !now->isEmpty() && now != sent.header("Authorization");
}

void TokenAdapter::refreshTokens(std::function<void(const RefreshOutcome &)> completion)
{
    // Called with m_lock held.
    if (m_isRefreshing)
        return;
    m_isRefreshing = true;

    // The keychain's token of this moment: a sign-in since launch has
    // replaced the one there was then.
    const HttpRequest request = TokenRefresh::request(TokenManager::token(TokenKey::refreshToken).value_or(QString()));
    const UserSession::Generation session = UserSession::shared().generation();
    m_sessionManager->responseJSON(request, false, [completion, session](const HttpResponse &response) {
        RefreshOutcome outcome;
        if (!UserSession::shared().isCurrent(session)) {
            // The pair (or the refusal) is the signed-out account's.
            qCInfo(lcNetwork) << "token refresh answered after a sign-out; ignored";
            outcome.sessionEnded = true;
        } else {
            outcome.answer = TokenRefresh::read(response);
            switch (outcome.answer.verdict) {
            case TokenRefresh::Verdict::Renewed: break;
            case TokenRefresh::Verdict::Refused:
                qCInfo(lcNetwork) << "token refresh refused; signing out";
                NotificationCenter::defaultCenter().post(QStringLiteral("LogoutRequired"));
                TokenManager::removeToken(TokenKey::authToken);
                TokenManager::removeToken(TokenKey::refreshToken);
                break;
            case TokenRefresh::Verdict::NoVerdict:
                // The session may well stand: a server failing, or no answer.
                qCInfo(lcNetwork).nospace() << "token refresh got no verdict (status "
                                            << outcome.answer.statusCode.value_or(0) << "); tokens kept";
                break;
            }
        }
        completion(outcome);
    });
}

void TokenAdapter::finishRefresh(const RefreshOutcome &outcome)
{
    QMutexLocker locker(&m_lock);
    const TokenRefresh::Verdict verdict = outcome.answer.verdict;
    if (!outcome.sessionEnded && verdict == TokenRefresh::Verdict::Renewed) {
        TokenManager::storeToken(outcome.answer.pair->accessToken, TokenKey::authToken);
        TokenManager::storeToken(outcome.answer.pair->refreshToken, TokenKey::refreshToken);
    }
    const QList<HeldRequest> held = std::exchange(m_requestsToRetry, {});
    for (const HeldRequest &request : held) {
        if (!UserSession::shared().isCurrent(request.session))
            request.completion(false, 0.0);   // a signed-out account's: never sent again
        else if (outcome.sessionEnded)
            m_requestsToRetry.append(request);   // the next account's: waits for its own refresh
        else if (verdict == TokenRefresh::Verdict::NoVerdict)
            request.completion.failWith(outcome.answer.failure);
        else
            request.completion(verdict == TokenRefresh::Verdict::Renewed, 0.0);
    }
    // Cleared under the same lock: a 401 arriving now starts a new refresh
    // instead of waiting for one that has already ended.
    m_isRefreshing = false;
    if (!m_requestsToRetry.isEmpty())
        refreshTokens([this](const RefreshOutcome &next) { finishRefresh(next); });
}
