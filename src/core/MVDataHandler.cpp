/*
 * Reads and writes the signed-in state through TokenManager, Keychain and the device and user
 * Repository stores, and keeps only the service-country list in memory. Getters pass stored values
 * through textOrEmpty or boolOrFalse, so a missing or wrongly typed value becomes "" or false. The
 * token and password getters fill a missing value with "", so their optional is always engaged.
 * Sign-out clears the tokens, then the user data, and then ends the UserSession, in that order.
 */
#include "core/MVDataHandler.h"

#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/UserSession.h"
#include "platform/foundation/Keychain.h"

namespace {

// Only a stored QString counts; a number or any other type gives "" rather than being converted.
QString textOrEmpty(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Only a stored bool true gives true; the text "true" or the number 1 gives false.
bool boolOrFalse(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

MVDataHandler &MVDataHandler::shared()
{
    static MVDataHandler handler;
    return handler;
}

std::optional<ServiceCountryList::Response> MVDataHandler::appServiceCountry() const
{
    return m_appServiceCountry;
}

void MVDataHandler::setAppServiceCountry(const std::optional<ServiceCountryList::Response> &list)
{
    m_appServiceCountry = list;
}

std::optional<QString> MVDataHandler::userToken() const
{
    // value_or turns a missing token into "", so callers must test for an empty string rather than
    // for absence.
    return TokenManager::token(TokenKey::authToken).value_or(QString());
}

std::optional<QString> MVDataHandler::accessRefreshToken() const
{
    return TokenManager::token(TokenKey::refreshToken).value_or(QString());
}

std::optional<QString> MVDataHandler::deviceId() const
{
    // Goes through getDeviceId, so a missing id gives an engaged optional holding "".
    return getDeviceId();
}

QString MVDataHandler::deviceToken() const
{
    return textOrEmpty(Repository::device().objectForKey(Repository::DeviceSpecific::deviceToken));
}

bool MVDataHandler::isQDTNDeviceTokenRegistered() const
{
    return boolOrFalse(Repository::device().objectForKey(Repository::DeviceSpecific::isRegisteredForRemoteNotification));
}

bool MVDataHandler::isUserVerfied() const
{
    return boolOrFalse(Repository::user().objectForKey(Repository::UserSpecific::isVarified));
}

QString MVDataHandler::userEmail() const
{
    return textOrEmpty(Repository::device().objectForKey(Repository::DeviceSpecific::email));
}

// The keychain key is derived from the raw name of rememberedPassword through TokenManager::id, so
// the getter and the setter always use the same entry.
QString MVDataHandler::rememberedPasswordKeychainKey()
{
    return TokenManager::id(Repository::DeviceSpecific(Repository::DeviceSpecific::rememberedPassword).rawValue());
}

std::optional<QString> MVDataHandler::userPassword() const
{
    return Keychain::get(rememberedPasswordKeychainKey()).value_or(QString());
}

void MVDataHandler::setUserAccessToken(const QString &userAccessToken)
{
    TokenManager::storeToken(userAccessToken, TokenKey::authToken);
}

void MVDataHandler::setAuthToken(const SignIn::Response &userAccess)
{
    TokenManager::storeToken(userAccess.access_token, TokenKey::authToken);
    TokenManager::storeToken(userAccess.id_token, TokenKey::authTokenId);
    TokenManager::storeToken(userAccess.refresh_token, TokenKey::refreshToken);
    // appUsedOnce is set only after all three tokens have been stored.
    Repository::device().saveObject(true, Repository::DeviceSpecific::appUsedOnce);
}

void MVDataHandler::logOutClearAccessToken(UserSession::Ending how)
{
    // This must be read before clearData(); afterwards every token is gone, and signedIn would
    // always be false.
    const bool signedIn = !userToken().value_or(QString()).isEmpty();
    TokenManager::clearData();
    Repository::user().clearUserData();
    // Whatever is still on its way for the signed-out account stays out.
    UserSession::shared().end(how == UserSession::Ending::Forced && signedIn ? UserSession::Ending::Forced
                                                                             : UserSession::Ending::Asked);
}

void MVDataHandler::setUserVerificationState(bool isVerfied)
{
    Repository::user().saveObject(isVerfied, Repository::UserSpecific::isVarified);
}

void MVDataHandler::setUserEmail(const QString &email)
{
    // The account, without the blanks typed around it: the server drops them
    // too, and the sign-in screen shows this text after a sign-out.
    const QString account = email.trimmed();
    Repository::device().saveObject(account, Repository::DeviceSpecific::email);
    Repository::user().saveObject(account, Repository::UserSpecific::email);
}

void MVDataHandler::setUserPassword(const QString &password)
{
    // The keychain write comes first; the device-file key is then removed only when it holds a
    // value, so a file that still has one loses it on this save.
    Keychain::set(rememberedPasswordKeychainKey(), password);
    // Never leave a clear-text copy in the device file.
    if (Repository::device().objectForKey(Repository::DeviceSpecific::rememberedPassword).isValid())
        Repository::device().removeObjectForKey(Repository::DeviceSpecific::rememberedPassword);
}

void MVDataHandler::setDeviceId(const QString &deviceId)
{
    Repository::device().saveObject(deviceId, Repository::DeviceSpecific::deviceId);
}

QString MVDataHandler::getDeviceId() const
{
    return textOrEmpty(Repository::device().objectForKey(Repository::DeviceSpecific::deviceId));
}

// The same as setAppServiceCountry with a value; the list lives only in memory and is gone after a
// restart.
void MVDataHandler::setServiceCountry(const ServiceCountryList::Response &response)
{
    setAppServiceCountry(response);
}

void MVDataHandler::setDeviceToken(const QString &token)
{
    Repository::device().saveObject(token, Repository::DeviceSpecific::deviceToken);
}

QString MVDataHandler::getDeviceToken() const
{
    return deviceToken();
}

// Only ever sets the flag to true; nothing in this class sets it back to false.
void MVDataHandler::registerQDTNDeviceToken()
{
    Repository::device().saveObject(true, Repository::DeviceSpecific::isRegisteredForRemoteNotification);
}
