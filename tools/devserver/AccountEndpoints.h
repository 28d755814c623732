#pragma once

#include "ApiResult.h"

class DevStore;

// Sign-up, one-time codes, sign-in, token refresh, password reset and change,
// profile and its settings.
class AccountEndpoints
{
    Q_DISABLE_COPY_MOVE(AccountEndpoints)

public:
    explicit AccountEndpoints(DevStore &store);

    ApiResult signUp(ApiCall &call);
    ApiResult signIn(ApiCall &call);
    ApiResult refresh(ApiCall &call);
    ApiResult requestSignUpCode(ApiCall &call);
    ApiResult verifySignUpCode(ApiCall &call);
    ApiResult requestResetCode(ApiCall &call);
    ApiResult resetPassword(ApiCall &call);
    ApiResult changePassword(ApiCall &call);
    ApiResult profile(ApiCall &call);
    ApiResult saveSettings(ApiCall &call);

private:
    [[nodiscard]] int rounds() const;

    DevStore &m_store;
};
