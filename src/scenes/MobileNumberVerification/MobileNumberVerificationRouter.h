#pragma once

#include "core/SignInResponse.h"
#include "core/ForgotPasswordFlow.h"
#include "core/UserMobileVerifyFlow.h"

#include <QtGlobal>

#include <memory>
#include <optional>

// What the screens that open the one-time-code screen hand over. The scene
// keeps the values; setting them has no other effect.
class MobileNumberVerificationRouterDataDestination
{
public:
    virtual ~MobileNumberVerificationRouterDataDestination() = default;

    std::optional<SignIn::Response> signInResponse;
    std::optional<UserMobileVerifyFlow> mobileVerifyFlow;
    std::optional<ForgotPasswordFlow> forgotPasswordFlow;
};

// The one-time-code scene's router: its data destination is there whenever
// the router is.
class MobileNumberVerificationRouter
{
public:
    explicit MobileNumberVerificationRouter(std::weak_ptr<MobileNumberVerificationRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationRouter)

    [[nodiscard]] std::shared_ptr<MobileNumberVerificationRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<MobileNumberVerificationRouterDataDestination> m_dataDestination;
};
