#include "network/RequestManager.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include "core/DeviceRepository.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "network/TokenAdapter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpSession.h"

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {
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
    const std::optional<QString> refreshToken = TokenManager::token(TokenKey::refreshToken);
    if (!refreshToken)
        return;

    const QVariant email = Repository::device().objectForKey(Repository::DeviceSpecific::email);
    const QJsonObject body{
        {QStringLiteral("refresh_token"), *refreshToken},
        {QStringLiteral("email"), email.isValid() ? QJsonValue::fromVariant(email) : QJsonValue(QJsonValue::Null)},
    };
    const HttpRequest request = HttpRequest::make("POST", mvApiBaseUrl() + QStringLiteral("login/refresh/"), body,
                                                  HttpRequest::ParameterEncoding::JsonBody);
    m_manager->responseJSON(request, false, [completion](const HttpResponse &response) {
        if (response.isSuccess() && response.json.isObject()) {
            const QJsonValue data = response.json.toObject().value(QStringLiteral("data"));
            const QJsonValue access = data.toObject().value(QStringLiteral("access_token"));
            const QJsonValue refresh = data.toObject().value(QStringLiteral("refresh_token"));
            if (data.isObject() && access.isString() && refresh.isString()) {
                TokenManager::storeToken(access.toString(), TokenKey::authToken);
                TokenManager::storeToken(refresh.toString(), TokenKey::refreshToken);
                if (completion)
                    completion(true);
                return;
            }
        }
        if (!response.statusCode) {
            // Offline or the server never answered: the pair may still be good.
            qCInfo(lcNetwork) << "launch token refresh got no answer; tokens kept";
        } else {
            NotificationCenter::defaultCenter().post(QStringLiteral("LogoutRequired"));
        }
        if (completion)
            completion(false);
    });
}
