#pragma once

#include "core/Order.h"
#include "shell/AppUpdateResponse.h"

#include <QString>

#include <optional>

// The roles of the splash scene's parts. Where two roles carry the same
// operations they are one class under two names.

// What the presenter tells the splash view: one of the four update outcomes
// (it decides which), or the order-detail result.
class SplashPresenterOutput
{
public:
    virtual ~SplashPresenterOutput() = default;
    virtual void presentAppMandatoryUpdate(const QString &message) = 0;
    virtual void presentAppOptionalUpdate(const QString &message) = 0;
    virtual void presentAppMaintainence(const QString &message) = 0;
    virtual void presentAppNoUpdate() = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};

// The view's own list of what it shows: the outcomes above but "no update".
class SplashViewControllerInput
{
public:
    virtual ~SplashViewControllerInput() = default;
    virtual void presentAppMandatoryUpdate(const QString &message) = 0;
    virtual void presentAppOptionalUpdate(const QString &message) = 0;
    virtual void presentAppMaintainence(const QString &message) = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};

// What the splash view asks of its interactor.
class SplashViewControllerOutput
{
public:
    virtual ~SplashViewControllerOutput() = default;
    virtual void getOrderDetails(const QString &soNumber) = 0;
    virtual void getAppUpdateStatus() = 0;
};
using SplashInteractorInput = SplashViewControllerOutput;

// What the interactor reports to the presenter.
class SplashInteractorOutput
{
public:
    virtual ~SplashInteractorOutput() = default;
    virtual void presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse) = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};
using SplashPresenterInput = SplashInteractorOutput;

// What the router reads from the interactor: the order a push asked for.
class SplashRouterDataSource
{
public:
    virtual ~SplashRouterDataSource() = default;
    [[nodiscard]] virtual const std::optional<Order> &scheduledOrder() const = 0;
};
using SplashDataSource = SplashRouterDataSource;

// Nothing is handed into the splash.
class SplashRouterDataDestination
{
public:
    virtual ~SplashRouterDataDestination() = default;
};
using SplashDataDestination = SplashRouterDataDestination;

class SplashRouterInput
{
public:
    virtual ~SplashRouterInput() = default;
};
