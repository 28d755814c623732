#pragma once

#include <optional>

#include "ApiResult.h"
#include "Passwords.h"

class DevStore;
class Workers;
struct Account;

// Sign-up, one-time codes, sign-in, token refresh, password reset and change,
// profile and its settings. What hashes a password does so on the workers and
// answers through an ApiReply; the store is touched on the main thread only.
class AccountEndpoints
{
    Q_DISABLE_COPY_MOVE(AccountEndpoints)

public:
    AccountEndpoints(DevStore &store, Workers &workers);

    void signUp(ApiCall &call, ApiReply reply);
    void signIn(ApiCall &call, ApiReply reply);
    ApiResult refresh(ApiCall &call);
    ApiResult requestSignUpCode(ApiCall &call);
    ApiResult verifySignUpCode(ApiCall &call);
    ApiResult requestResetCode(ApiCall &call);
    void resetPassword(ApiCall &call, ApiReply reply);
    void changePassword(ApiCall &call, ApiReply reply);
    ApiResult profile(ApiCall &call);
    ApiResult saveSettings(ApiCall &call);

private:
    // What `then` gets of a password check: the account (null when none) and
    // whether the password matched; `remade` is the hash of the text asked to
    // be hashed anew, made only when the password matched.
    using CheckedThen = std::function<ApiResult(Account *account, bool matches, std::optional<Passwords::Hash> remade)>;

    void checkPassword(const QString &email, const QString &password, const std::optional<QString> &remake, ApiReply reply,
                       CheckedThen then);
    [[nodiscard]] int rounds() const;

    DevStore &m_store;
    Workers &m_workers;
};
