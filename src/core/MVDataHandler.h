#pragma once

#include "core/ServiceCountryList.h"
#include "core/SignInResponse.h"
#include "core/UserSession.h"

#include <QString>

#include <optional>

// The signed-in state: tokens (keychain), device id, push token, e-mail,
// remembered password and verification flag (stores), and the service-country
// list (memory only). Holds no copy of anything persistent: getters read
// afresh, setters write through. Getters never report absence: "" or false
// stand in for a missing value or one of another type.
//
// Signed in means userToken() is not empty.
class MVDataHandler
{
public:
    [[nodiscard]] static MVDataHandler &shared();

    [[nodiscard]] std::optional<ServiceCountryList::Response> appServiceCountry() const;
    void setAppServiceCountry(const std::optional<ServiceCountryList::Response> &list);

    [[nodiscard]] std::optional<QString> userToken() const;
    [[nodiscard]] std::optional<QString> accessRefreshToken() const;
    [[nodiscard]] std::optional<QString> deviceId() const;
    [[nodiscard]] QString deviceToken() const;
    [[nodiscard]] bool isQDTNDeviceTokenRegistered() const;
    [[nodiscard]] bool isUserVerfied() const;
    [[nodiscard]] QString userEmail() const;
    // The remembered password, kept in the keychain.
    [[nodiscard]] std::optional<QString> userPassword() const;

    void setUserAccessToken(const QString &userAccessToken);
    // Stores access_token, id_token, refresh_token (in that order), then
    // sets device "appUsedOnce" to true.
    void setAuthToken(const SignIn::Response &userAccess);
    // Sign-out: clears the keychain tokens, then the user store, then ends
    // the session (UserSession), so no answer of it is stored afterwards.
    // Forced (the person did not ask) counts as such only while someone is
    // signed in: a second notice after the first has signed out is no news.
    void logOutClearAccessToken(UserSession::Ending how = UserSession::Ending::Asked);
    void setUserVerificationState(bool isVerfied);
    // Device "email", then user "email".
    void setUserEmail(const QString &email);
    // The password (or "" when remember-me is off) goes to the keychain,
    // never to a store file.
    void setUserPassword(const QString &password);
    void setDeviceId(const QString &deviceId);
    [[nodiscard]] QString getDeviceId() const;
    void setServiceCountry(const ServiceCountryList::Response &response);
    void setDeviceToken(const QString &token);
    [[nodiscard]] QString getDeviceToken() const;
    void registerQDTNDeviceToken();

    // The keychain key of the remembered password.
    [[nodiscard]] static QString rememberedPasswordKeychainKey();

private:
    MVDataHandler() = default;
    Q_DISABLE_COPY_MOVE(MVDataHandler)

    std::optional<ServiceCountryList::Response> m_appServiceCountry;
};
