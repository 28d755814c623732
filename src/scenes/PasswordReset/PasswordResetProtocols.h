#pragma once

#include "kit/MobileNumberVerifyValidationResult.h"
#include "scenes/PasswordReset/PasswordResetHandOver.h"
#include "scenes/PasswordReset/PasswordResetModels.h"

#include <QString>

// The roles of the password-reset scene's parts. Where two roles carry the
// same operations they are one class under two names.

// What the presenter tells the screen.
class PasswordResetPresenterOutput
{
public:
    virtual ~PasswordResetPresenterOutput() = default;
    virtual void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) = 0;
    virtual void presentGetOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentVerifyOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentTitleForVerify(const QString &title) = 0;
};
using PasswordResetViewControllerInput = PasswordResetPresenterOutput;

// What the interactor tells the presenter.
class PasswordResetInteractorOutput
{
public:
    virtual ~PasswordResetInteractorOutput() = default;
    virtual void presentTitleForVerify(const QString &title) = 0;
    virtual void presentMobileVerifyOTPResponse(const MobileNumberVerify::Credential::Response &response) = 0;
    virtual void presentGetOTPResponse(bool isError, const QString &message) = 0;
    virtual void presentVerifyOTPResponse(bool isError, const QString &message) = 0;
};
using PasswordResetPresenterInput = PasswordResetInteractorOutput;

// What the screen asks of the interactor.
class PasswordResetViewControllerOutput
{
public:
    virtual ~PasswordResetViewControllerOutput() = default;
    virtual void validateMobileVerifyOTP(const PasswordResetModel::Credential::Request &request) = 0;
    virtual void getUserOTP() = 0;
    virtual void resetPassword(const PasswordResetModel::Credential::Request &request) = 0;
    virtual void viewDidLoad() = 0;
};
using PasswordResetInteractorInput = PasswordResetViewControllerOutput;

// The scene opens no further screen: its router reads nothing.
class PasswordResetRouterDataSource
{
public:
    virtual ~PasswordResetRouterDataSource() = default;
};
using PasswordResetDataSource = PasswordResetRouterDataSource;

// What sign-in hands in (PasswordResetHandOver.h).
using PasswordResetDataDestination = PasswordResetRouterDataDestination;

class PasswordResetRouterInput
{
public:
    virtual ~PasswordResetRouterInput() = default;
};
