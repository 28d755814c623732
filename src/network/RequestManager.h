#pragma once

#include <functional>
#include <memory>

#include <QtGlobal>

class HttpSession;
class TokenAdapter;

// Owns the one client object every API request goes through (30 s request
// and 60 s resource time-outs), with the token adapter installed as its
// adapter and retrier. Also refreshes the token pair at launch and on return
// to the foreground. Made on first use on the main thread; never released.
class RequestManager
{
public:
    [[nodiscard]] static RequestManager &sharedInstance();

    [[nodiscard]] HttpSession &manager() const { return *m_manager; }
    [[nodiscard]] TokenAdapter &tokenAdapter() const { return *m_tokenAdapter; }

    // With a stored refresh token: the refresh (TokenRefresh). A new pair
    // is stored (completion true). Only the server's refusal of the refresh
    // token (TokenRefresh::Verdict::Refused) posts "LogoutRequired"
    // (completion false); an answer without a verdict (none at all, a server
    // failure, one that is not the server's) changes nothing and tells
    // nobody (completion false), and so does an answer that arrives after a
    // sign-out. Without a stored refresh token nothing happens and the
    // completion is not called.
    void refreshAccessToken(std::function<void(bool)> completion = {});

private:
    RequestManager();
    ~RequestManager();
    Q_DISABLE_COPY_MOVE(RequestManager)

    std::unique_ptr<HttpSession> m_manager;
    std::unique_ptr<TokenAdapter> m_tokenAdapter;
};
