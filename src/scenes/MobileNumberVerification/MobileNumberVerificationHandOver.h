#pragma once

#include "core/ForgotPasswordFlow.h"
#include "core/SignInResponse.h"
#include "core/UserMobileVerifyFlow.h"
#include "kit/NewScreen.h"

#include <optional>

// How sign-in and sign-up open the one-time-code screen: they make the screen
// here, write what their flow has through the data destination, then push it.
// Sign-in writes the reset flow, SignIn and its answer; sign-up writes only
// SignUp, so the other two stay absent.
//
//   const auto next = MobileNumberVerification::newScreen();
//   next.dataDestination->setMobileVerifyFlow(UserMobileVerifyFlow::SignUp);
//   pushOrRelease(navigationControllerOf(m_viewController), next.viewController);

// The scene keeps the values; setting them has no other effect. It reads the
// flows when its view loads.
class MobileNumberVerificationRouterDataDestination
{
public:
    virtual ~MobileNumberVerificationRouterDataDestination() = default;
    [[nodiscard]] virtual std::optional<SignIn::Response> signInResponse() const = 0;
    virtual void setSignInResponse(const std::optional<SignIn::Response> &response) = 0;
    [[nodiscard]] virtual std::optional<UserMobileVerifyFlow> mobileVerifyFlow() const = 0;
    virtual void setMobileVerifyFlow(const std::optional<UserMobileVerifyFlow> &flow) = 0;
    [[nodiscard]] virtual std::optional<ForgotPasswordFlow> forgotPasswordFlow() const = 0;
    virtual void setForgotPasswordFlow(const std::optional<ForgotPasswordFlow> &flow) = 0;
};

namespace MobileNumberVerification {

// A new one-time-code screen from the screen factory, wired, not shown.
[[nodiscard]] NewScreen<MobileNumberVerificationRouterDataDestination> newScreen();

} // namespace MobileNumberVerification
