#pragma once

#include "scenes/ChangePassword/ChangePasswordHandOver.h"
#include "scenes/ChangePassword/ChangePasswordModels.h"

#include <QString>

// The roles of the change-password scene's parts. Where two roles carry the
// same operations they are one class under two names.

// What the presenter tells the screen.
class ChangePasswordPresenterOutput
{
public:
    virtual ~ChangePasswordPresenterOutput() = default;
    virtual void presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response) = 0;
    virtual void presentUpdateResponse(bool isError, const QString &message) = 0;
};
using ChangePasswordViewControllerInput = ChangePasswordPresenterOutput;

// What the screen asks of the interactor.
class ChangePasswordViewControllerOutput
{
public:
    virtual ~ChangePasswordViewControllerOutput() = default;
    // Checks both passwords; sends nothing.
    virtual void validateInputFields(const ChangePasswordScene::Request &passwordRequest) = 0;
    virtual void updatePasswordInServer(const ChangePasswordScene::Request &passwordRequest) = 0;
};
using ChangePasswordInteractorInput = ChangePasswordViewControllerOutput;

// What the interactor tells the presenter.
class ChangePasswordInteractorOutput
{
public:
    virtual ~ChangePasswordInteractorOutput() = default;
    virtual void presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response) = 0;
    virtual void presentUpdateResponse(bool isError, const QString &message) = 0;
};
using ChangePasswordPresenterInput = ChangePasswordInteractorOutput;

// The scene hands nothing on.
class ChangePasswordRouterDataSource
{
public:
    virtual ~ChangePasswordRouterDataSource() = default;
};
using ChangePasswordDataSource = ChangePasswordRouterDataSource;

// Nothing is handed into this scene (ChangePasswordHandOver.h).
using ChangePasswordDataDestination = ChangePasswordRouterDataDestination;

class ChangePasswordRouterInput
{
public:
    virtual ~ChangePasswordRouterInput() = default;
};
