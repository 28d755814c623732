#pragma once

#include "core/ForgotPasswordFlow.h"
#include "scenes/SignIn/SignInHandOver.h"
#include "scenes/SignIn/SignInModels.h"

#include <QString>

#include <optional>

// The roles of the sign-in scene's parts. Where two roles carry the same
// operations they are one class under two names.

// What the presenter tells the screen.
class SignInPresenterOutput
{
public:
    virtual ~SignInPresenterOutput() = default;
    virtual void presentLoginCredential(const SignIn::Credential::Response &response) = 0;
    virtual void presentLoginResponse(bool isError, const QString &message) = 0;
    virtual void presentPasswordResetResponse(bool isError, const QString &message) = 0;
};
using SignInViewControllerInput = SignInPresenterOutput;

// What the interactor tells the presenter.
class SignInInteractorOutput
{
public:
    virtual ~SignInInteractorOutput() = default;
    virtual void presentLoginCredential(const SignIn::Credential::Response &response) = 0;
    virtual void presentLoginResponse(bool isError, const QString &message) = 0;
    virtual void presentPasswordResetResponse(bool isError, const QString &message) = 0;
};
using SignInPresenterInput = SignInInteractorOutput;

// What the screen asks of the interactor.
class SignInViewControllerOutput
{
public:
    virtual ~SignInViewControllerOutput() = default;
    virtual void viewDidLoad(ForgotPasswordFlow forgotPassFlow) = 0;
    virtual void validateLoginCredential(const SignIn::Credential::Request &request) = 0;
    virtual void signInUserWithCredential(const SignIn::Credential::Request &request) = 0;
    virtual void resetPassword(ForgotPasswordFlow forgotPassFlow, const QString &email) = 0;
    virtual void registerDeviceTokenForUser() = 0;
};
using SignInInteractorInput = SignInViewControllerOutput;

// What the router reads from the interactor for the next screens.
class SignInRouterDataSource
{
public:
    virtual ~SignInRouterDataSource() = default;
    [[nodiscard]] virtual std::optional<SignIn::Response> signInResponse() const = 0;
    [[nodiscard]] virtual std::optional<ForgotPasswordFlow> forgotPasswordFlow() const = 0;
    [[nodiscard]] virtual std::optional<QString> email() const = 0;
};
using SignInDataSource = SignInRouterDataSource;

// Nothing is handed into this scene (SignInHandOver.h).
using SignInDataDestination = SignInRouterDataDestination;
