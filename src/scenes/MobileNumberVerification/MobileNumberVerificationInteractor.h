#pragma once

#include "core/AppError.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The one-time-code scene's logic: the title of the info line, the code
// request (at load in the SignIn flow, and on request), the code check and
// the verification, which records the verified state. It keeps what the
// openers hand over; nothing reads the sign-in answer. A request in flight
// keeps the interactor alive until its callback has run.
class MobileNumberVerificationInteractor final : public MobileNumberVerificationInteractorInput,
                                                 public MobileNumberVerificationRouterDataSource,
                                                 public MobileNumberVerificationRouterDataDestination,
                                                 public std::enable_shared_from_this<MobileNumberVerificationInteractor>
{
public:
    // The shortest code the check lets through.
    static constexpr int minimumCodeLength = 5;

    MobileNumberVerificationInteractor() = default;
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationInteractor)

    [[nodiscard]] std::shared_ptr<MobileNumberVerificationInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<MobileNumberVerificationInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<SignIn::Response> signInResponse() const override { return m_signInResponse; }
    void setSignInResponse(const std::optional<SignIn::Response> &response) override { m_signInResponse = response; }
    [[nodiscard]] std::optional<UserMobileVerifyFlow> mobileVerifyFlow() const override { return m_mobileVerifyFlow; }
    void setMobileVerifyFlow(const std::optional<UserMobileVerifyFlow> &flow) override { m_mobileVerifyFlow = flow; }
    [[nodiscard]] std::optional<ForgotPasswordFlow> forgotPasswordFlow() const override { return m_forgotPasswordFlow; }
    void setForgotPasswordFlow(const std::optional<ForgotPasswordFlow> &flow) override { m_forgotPasswordFlow = flow; }

    void viewDidLoad() override;
    void validateMobileVerifyOTP(const MobileNumberVerify::Credential::Request &request) override;
    void getUserOTP() override;
    void verfifyUserOTP(const MobileNumberVerify::Credential::Request &request) override;

    // The localised title of the info line for the handed-over flows.
    [[nodiscard]] QString titleForVerify() const;

private:
    void getUserOTPCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    void verifyUserOTPCompleted(const std::optional<QJsonObject> &data, const AppErrorPtr &error);

    std::shared_ptr<MobileNumberVerificationInteractorOutput> m_output;
    std::optional<SignIn::Response> m_signInResponse;
    std::optional<UserMobileVerifyFlow> m_mobileVerifyFlow;
    std::optional<ForgotPasswordFlow> m_forgotPasswordFlow;
};
