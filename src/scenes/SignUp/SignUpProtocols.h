#pragma once

#include "scenes/SignUp/SignUpHandOver.h"
#include "scenes/SignUp/SignUpModels.h"

#include <QString>

// The roles of the sign-up scene's parts. Where two roles carry the same
// operations they are one class under two names.

// What the presenter tells the screen.
class SignUpPresenterOutput
{
public:
    virtual ~SignUpPresenterOutput() = default;
    virtual void presentSignUpCredential(const SignUp::Credential::Response &response) = 0;
    virtual void presentRegisterResponse(bool isError, const QString &message) = 0;
    virtual void presentSuccessRegisterResponse(const SignUp::Response &response) = 0;
};
using SignUpViewControllerInput = SignUpPresenterOutput;

// What the interactor tells the presenter.
class SignUpInteractorOutput
{
public:
    virtual ~SignUpInteractorOutput() = default;
    virtual void presentSignUpCredential(const SignUp::Credential::Response &response) = 0;
    virtual void presentRegisterResponse(bool isError, const QString &message) = 0;
    virtual void presentSuccessRegisterResponse(const SignUp::Response &response) = 0;
};
using SignUpPresenterInput = SignUpInteractorOutput;

// What the screen asks of the interactor.
class SignUpViewControllerOutput
{
public:
    virtual ~SignUpViewControllerOutput() = default;
    virtual void validateSignUpCredential(const SignUp::Credential::Request &request) = 0;
    virtual void registerUser(const SignUp::Credential::Request &signUpRequestModel) = 0;
};
using SignUpInteractorInput = SignUpViewControllerOutput;

// The router reads nothing from the interactor and hands nothing in.
class SignUpRouterDataSource
{
public:
    virtual ~SignUpRouterDataSource() = default;
};
using SignUpDataSource = SignUpRouterDataSource;

using SignUpDataDestination = SignUpRouterDataDestination;
