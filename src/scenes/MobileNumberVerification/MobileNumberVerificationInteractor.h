#pragma once

#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor only keeps what the opener hands
// over: the flows and the sign-in answer.
class MobileNumberVerificationInteractor final : public MobileNumberVerificationRouterDataDestination
{
public:
    MobileNumberVerificationInteractor() = default;
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationInteractor)

    [[nodiscard]] std::optional<SignIn::Response> signInResponse() const override { return m_signInResponse; }
    void setSignInResponse(const std::optional<SignIn::Response> &response) override { m_signInResponse = response; }
    [[nodiscard]] std::optional<UserMobileVerifyFlow> mobileVerifyFlow() const override { return m_mobileVerifyFlow; }
    void setMobileVerifyFlow(const std::optional<UserMobileVerifyFlow> &flow) override { m_mobileVerifyFlow = flow; }
    [[nodiscard]] std::optional<ForgotPasswordFlow> forgotPasswordFlow() const override { return m_forgotPasswordFlow; }
    void setForgotPasswordFlow(const std::optional<ForgotPasswordFlow> &flow) override { m_forgotPasswordFlow = flow; }

private:
    std::optional<SignIn::Response> m_signInResponse;
    std::optional<UserMobileVerifyFlow> m_mobileVerifyFlow;
    std::optional<ForgotPasswordFlow> m_forgotPasswordFlow;
};
