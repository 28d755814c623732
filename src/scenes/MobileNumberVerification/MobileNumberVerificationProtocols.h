#pragma once

#include "kit/MobileNumberVerifyValidationResult.h"
#include "network/requests/MobileNumberVerifyCredentialRequest.h"
#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"

#include <QString>

// The roles of the one-time-code scene's parts. Where two roles carry the
// same operations they are one class under two names.

// What the presenter tells the screen.
class MobileNumberVerificationPresenterOutput
{
public:
    virtual ~MobileNumberVerificationPresenterOutput() = default;
    virtual void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) = 0;
    virtual void presentGetOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentVerifyOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentTitleForVerify(const QString &title) = 0;
};
using MobileNumberVerificationViewControllerInput = MobileNumberVerificationPresenterOutput;

// What the interactor tells the presenter.
class MobileNumberVerificationInteractorOutput
{
public:
    virtual ~MobileNumberVerificationInteractorOutput() = default;
    virtual void presentTitleForVerify(const QString &title) = 0;
    virtual void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) = 0;
    virtual void presentGetOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentVerifyOTPResponse(bool isError, const QString &message) = 0;
};
using MobileNumberVerificationPresenterInput = MobileNumberVerificationInteractorOutput;

// What the screen asks of the interactor.
class MobileNumberVerificationViewControllerOutput
{
public:
    virtual ~MobileNumberVerificationViewControllerOutput() = default;
    virtual void validateMobileVerifyOTP(const MobileNumberVerify::Credential::Request &request) = 0;
    virtual void getUserOTP() = 0;
    virtual void verfifyUserOTP(const MobileNumberVerify::Credential::Request &request) = 0;
    virtual void viewDidLoad() = 0;
};
using MobileNumberVerificationInteractorInput = MobileNumberVerificationViewControllerOutput;

// The scene opens no further screen: its router reads nothing.
class MobileNumberVerificationRouterDataSource
{
public:
    virtual ~MobileNumberVerificationRouterDataSource() = default;
};
using MobileNumberVerificationDataSource = MobileNumberVerificationRouterDataSource;

// What the openers hand in (MobileNumberVerificationHandOver.h).
using MobileNumberVerificationDataDestination = MobileNumberVerificationRouterDataDestination;

class MobileNumberVerificationRouterInput
{
public:
    virtual ~MobileNumberVerificationRouterInput() = default;
};
