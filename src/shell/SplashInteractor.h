#pragma once

#include "core/Order.h"
#include "shell/AppUpdateResponse.h"

#include <QString>

#include <memory>
#include <optional>

// What the splash view asks of its interactor.
class SplashViewControllerOutput
{
public:
    virtual ~SplashViewControllerOutput() = default;
    virtual void getOrderDetails(const QString &soNumber) = 0;
    virtual void getAppUpdateStatus() = 0;
};

class SplashInteractorInput
{
public:
    virtual ~SplashInteractorInput() = default;
    virtual void getAppUpdateStatus() = 0;
    virtual void getOrderDetails(const QString &soNumber) = 0;
};

// What the interactor reports to the presenter.
class SplashInteractorOutput
{
public:
    virtual ~SplashInteractorOutput() = default;
    virtual void presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse) = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};

class SplashDataSource
{
public:
    virtual ~SplashDataSource() = default;
    [[nodiscard]] virtual const std::optional<Order> &scheduledOrder() const = 0;
};

class SplashDataDestination
{
public:
    virtual ~SplashDataDestination() = default;
};

class SplashRouterDataSource
{
public:
    virtual ~SplashRouterDataSource() = default;
    [[nodiscard]] virtual const std::optional<Order> &scheduledOrder() const = 0;
};

class SplashRouterDataDestination
{
public:
    virtual ~SplashRouterDataDestination() = default;
};

// The splash scene's business side: the update check and the order-detail
// request. A pending request keeps the interactor alive until its answer has
// been handled.
class SplashInteractor final : public SplashInteractorInput,
                               public SplashViewControllerOutput,
                               public SplashDataSource,
                               public SplashRouterDataSource,
                               public SplashDataDestination,
                               public SplashRouterDataDestination,
                               public std::enable_shared_from_this<SplashInteractor>
{
public:
    SplashInteractor() = default;
    Q_DISABLE_COPY_MOVE(SplashInteractor)

    [[nodiscard]] const std::shared_ptr<SplashInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<SplashInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] const std::optional<Order> &scheduledOrder() const override { return m_scheduledOrder; }
    void setScheduledOrder(const std::optional<Order> &order) { m_scheduledOrder = order; }

    void getOrderDetails(const QString &soNumber) override;
    void getAppUpdateStatus() override;

private:
    std::shared_ptr<SplashInteractorOutput> m_output;
    std::optional<Order> m_scheduledOrder;
};
