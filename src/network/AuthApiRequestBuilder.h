#pragma once

#include <QJsonValue>

#include "network/ServiceRequestModel.h"
#include "network/requests/ChangePasswordSceneRequest.h"
#include "network/requests/MobileNumberVerifyCredentialRequest.h"
#include "network/requests/PasswordResetModelRequest.h"
#include "network/requests/SignInCredentialRequest.h"
#include "network/requests/SignUpCredentialRequest.h"

// One builder per account endpoint; absent optional texts go out as "".
class AuthApiRequestBuilder
{
public:
    AuthApiRequestBuilder() = delete;

    [[nodiscard]] static ServiceRequestModel signUp(const SignUp::Credential::Request &signupInfo, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel signin(const SignIn::Credential::Request &signinInfo, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel resetPassword(const QString &email, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel getResetPasswordCode(const QString &email, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel updatePassword(const PasswordResetModel::Request &request, ApiCallback callback);
    // The e-mail stored by the sign-up or sign-in flow goes with both code requests.
    [[nodiscard]] static ServiceRequestModel getOTP(ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel verifyOTP(const MobileNumberVerify::Credential::Request &otpInfo, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel getUserProfile(ApiCallback callback);
    // settings travels unchanged under "data" (the profile passes
    // MobileConfigRequest::toDictionary()).
    [[nodiscard]] static ServiceRequestModel updateProfileSettings(const QJsonValue &settings, ApiCallback callback);
    [[nodiscard]] static ServiceRequestModel changePassword(const ChangePasswordScene::Request &passwordRequest, ApiCallback callback);
};
