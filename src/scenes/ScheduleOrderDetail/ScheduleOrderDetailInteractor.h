#pragma once

#include "core/AppError.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailProtocols.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

// The summary's business side: keeps the record the time-slot scene handed
// over, takes the copy the screen shows when it loads (and tells the inbox to
// reload its in-progress list next time it shows), and cancels the order with
// a reason. Held by its screen as a shared_ptr; a request in flight keeps it
// alive, so a late answer still unlocks the indicator.
class ScheduleOrderDetailInteractor final : public ScheduleOrderDetailInteractorInput,
                                            public ScheduleOrderDetailRouterDataSource,
                                            public ScheduleOrderDetailRouterDataDestination,
                                            public std::enable_shared_from_this<ScheduleOrderDetailInteractor>
{
public:
    ScheduleOrderDetailInteractor() = default;
    ~ScheduleOrderDetailInteractor() override;
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailInteractor)

    [[nodiscard]] const std::shared_ptr<ScheduleOrderDetailInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ScheduleOrderDetailInteractorOutput> output) { m_output = std::move(output); }
    // The screen's table, kept from the load; nothing else uses it.
    [[nodiscard]] UITableView *orderDetailTableView() const;

    // ScheduleOrderDetailRouterDataDestination and the screen's output
    [[nodiscard]] std::optional<OrderSummaryInfo> orderSummaryInfo() const override { return m_orderSummaryInfo; }
    void setOrderSummaryInfo(const std::optional<OrderSummaryInfo> &info) override { m_orderSummaryInfo = info; }
    // ScheduleOrderDetailRouterDataSource
    [[nodiscard]] std::optional<OrderSummaryInfo> orderSummary() const override { return m_orderSummary; }

    // ScheduleOrderDetailInteractorInput
    void viewDidLoad(UITableView *tableView) override;
    void cancelOrder(const QString &comments) override;
    void showTrackingHistory() override;

    // The heights of the six rows, in row order.
    [[nodiscard]] static QList<qreal> heightForRowAtIndexPath();

private:
    [[nodiscard]] static ScheduleOrderDetailCellRegistrations cellsForTableView();
    void cancelAnswerReceived(const QString &trackingNumber, const std::optional<QJsonObject> &result,
                              const AppErrorPtr &error);
    void presentErrorResponseOutput(bool isError, const QString &message);

    std::shared_ptr<ScheduleOrderDetailInteractorOutput> m_output;
    QPointer<UITableView> m_orderDetailTableView;
    std::optional<OrderSummaryInfo> m_orderSummaryInfo;
    std::optional<OrderSummaryInfo> m_orderSummary;
};
