/*
 * Builds the one shared client object and installs the token adapter on it as both adapter and
 * retrier. It also runs a standalone refresh of the token pair on that same client. The refresh
 * records the session generation before it is sent and checks it when the answer comes. An answer
 * for a signed-out account is therefore dropped before any verdict is read. Otherwise
 * TokenRefresh::read picks one of three outcomes: store the new pair, post LogoutRequired, or keep
 * the tokens as they are.
 */
#include "network/RequestManager.h"

#include <QLoggingCategory>

#include "core/TokenManager.h"
#include "core/UserSession.h"
#include "network/TokenAdapter.h"
#include "network/TokenRefresh.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpSession.h"

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {
// Starts from the default configuration and keeps the protocol's cache policy, so a silent server
// is given up on after 30 s per request and 60 s for the whole resource.
HttpClientConfiguration configuredManager()
{
    HttpClientConfiguration configuration = HttpClientConfiguration::defaultConfiguration();
    configuration.requestCachePolicy = HttpClientConfiguration::CachePolicy::UseProtocolCachePolicy;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 60;
    return configuration;
}
} // namespace

RequestManager &RequestManager::sharedInstance()
{
    // Allocated on the first call and never deleted, so the raw adapter pointers handed to the
    // session below stay valid; function-local static initialisation makes that first call
    // thread-safe.
    static RequestManager *instance = new RequestManager;
    return *instance;
}

RequestManager::RequestManager()
    : m_manager(std::make_unique<HttpSession>(configuredManager()))
    , m_tokenAdapter(std::make_unique<TokenAdapter>())
{
    m_manager->setAdapter(m_tokenAdapter.get());
    m_manager->setRetrier(m_tokenAdapter.get());
}

RequestManager::~RequestManager() = default;

void RequestManager::refreshAccessToken(std::function<void(bool)> completion)
{
    // Returning here skips the completion too, so a caller waiting on it must not rely on being
    // called.
    const std::optional<QString> refreshToken = TokenManager::token(TokenKey::refreshToken);
    if (!refreshToken)
        return;

    const HttpRequest request = TokenRefresh::request(*refreshToken);
    // Taken before sending, so the answer can be matched to the session that asked rather than the
    // one current when it arrives.
    const UserSession::Generation session = UserSession::shared().generation();
    m_manager->responseJSON(request, false, [completion, session](const HttpResponse &response) {
        // Asked for by a signed-out account: its pair must not sign anyone
        // in again, its refusal must not sign the next account out.
        if (!UserSession::shared().isCurrent(session)) {
            qCInfo(lcNetwork) << "token refresh answered after a sign-out; ignored";
            if (completion)
                completion(false);
            return;
        }
        const TokenRefresh::Answer answer = TokenRefresh::read(response);
        switch (answer.verdict) {
        case TokenRefresh::Verdict::Renewed:
            TokenManager::storeToken(answer.pair->accessToken, TokenKey::authToken);
            TokenManager::storeToken(answer.pair->refreshToken, TokenKey::refreshToken);
            break;
        case TokenRefresh::Verdict::Refused:
            // Only the notification is posted; unlike the adapter's refresh path, the stored
            // tokens are not removed here.
            NotificationCenter::defaultCenter().post(QStringLiteral("LogoutRequired"));
            break;
        case TokenRefresh::Verdict::NoVerdict:
            // Nothing the person waits for: the session stands, and the
            // next request that needs a new token asks again.
            qCInfo(lcNetwork).nospace() << "launch token refresh got no verdict (status "
                                        << answer.statusCode.value_or(0) << "); tokens kept";
            break;
        }
        // True only for Renewed; Refused and NoVerdict both report false.
        if (completion)
            completion(answer.verdict == TokenRefresh::Verdict::Renewed);
    });
}
