#pragma once

#include "core/Order.h"
#include "shell/SplashProtocols.h"

#include <QString>

#include <memory>
#include <optional>

// The splash scene's business side: the update check and the order-detail
// request. A pending request keeps the interactor alive until its answer has
// been handled.
class SplashInteractor final : public SplashInteractorInput,
                               public SplashRouterDataSource,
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
