#pragma once

#include "core/AppError.h"
#include "core/MyOrdersListCompleted.h"
#include "core/MyOrdersListInProgress.h"
#include "kit/CancelOrderCommentsView.h"
#include "platform/table/UITableView.h"
#include "scenes/Inbox/MVInboxListProtocols.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

// The inbox's business side: loads the two order lists (keeping each last
// raw answer in the user store), splits the in-progress orders into not
// scheduled and scheduled ones, turns card taps into the next scene's input,
// and cancels an order with a reason. Held by its screen as a shared_ptr; a
// request in flight keeps it alive, so a late answer still updates the store.
class MVInboxListInteractor final : public QObject,
                                    public MVInboxListInteractorInput,
                                    public MVInboxListRouterDataSource,
                                    public MVInboxListRouterDataDestination,
                                    public CancelOrderCommentsViewDelegate,
                                    public std::enable_shared_from_this<MVInboxListInteractor>
{
public:
    MVInboxListInteractor() = default;
    ~MVInboxListInteractor() override;
    Q_DISABLE_COPY_MOVE(MVInboxListInteractor)

    [[nodiscard]] const std::shared_ptr<MVInboxListInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<MVInboxListInteractorOutput> output) { m_output = std::move(output); }
    [[nodiscard]] UITableView *inboxTableView() const { return m_inboxTableView; }

    [[nodiscard]] std::optional<Order> scheduledOrder() const override { return m_scheduledOrder; }
    [[nodiscard]] std::optional<QString> orderTrackingNumber() const override { return m_orderTrackingNumber; }
    [[nodiscard]] CancelOrderCommentsView *cancelCommentsView() const { return m_cancelCommentsView; }
    [[nodiscard]] std::optional<QString> cancelOrderTrackingNumber() const { return m_cancelOrderTrackingNumber; }
    [[nodiscard]] const std::optional<QList<Orders>> &notScheduledOrders() const { return m_notScheduledOrders; }
    [[nodiscard]] const std::optional<QList<Orders>> &scheduledOrders() const { return m_scheduledOrders; }
    [[nodiscard]] const std::optional<QList<Orders>> &completedOrders() const { return m_completedOrders; }

    void viewDidLoad(UITableView *tableView) override;
    void getMyOrdersList(MyOrdersViewType orderViewType) override;
    void reloadMyOrdersListBehind(MyOrdersViewType orderViewType) override;
    void showCancelView(const QString &trackingNumber) override;
    void getOrderDetails(MVButton *order) override;
    void assignTrackingNumber(const QString &trackingNumber) override;

    void didSelectConfirm(const QString &inputText) override;
    void didSelectCancel() override;

    // How a list was asked for: under the blocking indicator, over its
    // stored copy shown at once, behind what shows (nobody asked for it), or
    // again after a change, in place under its own refresh indicator (a
    // failure leaves what shows, and its copy, and says so in the list's
    // place).
    enum class ListRequest { Waited, OverStoredCopy, Behind, AfterChange };

    // The answer handlers of the two requests. A list's answer is read once,
    // from its text.
    void ordersAnswerReceived(MyOrdersViewType orderViewType, const std::optional<JsonData> &result,
                              const AppErrorPtr &error, ListRequest request);
    void cancelAnswerReceived(const QString &trackingNumber, const std::optional<QJsonObject> &result,
                              const AppErrorPtr &error);

private:
    [[nodiscard]] MVInboxCellRegistrations cellsForTableView() const;
    void requestMyOrdersList(MyOrdersViewType orderViewType, ListRequest request);
    void parseAndPresentResult(const JsonData &result, MyOrdersViewType orderViewType);
    void parseInProgressOrders(MyOrdersListInProgress::Response inboxResponse);
    void parseCompletdOrders(const MyOrdersListCompleted::Response &inboxResponse);
    void cancelOrder(const QString &trackingNumber, const QString &comments);
    void presentFailure(MyOrdersViewType orderViewType, const QString &message, bool removeStoredCopy);
    void reloadAfterChange(MyOrdersViewType orderViewType);
    [[nodiscard]] MVInboxOrderList currentLists() const;

    std::shared_ptr<MVInboxListInteractorOutput> m_output;
    QPointer<UITableView> m_inboxTableView;
    std::optional<Order> m_scheduledOrder;
    std::optional<QString> m_orderTrackingNumber;
    QPointer<CancelOrderCommentsView> m_cancelCommentsView;
    std::optional<QString> m_cancelOrderTrackingNumber = QString();
    std::optional<QList<Orders>> m_notScheduledOrders = QList<Orders>();
    std::optional<QList<Orders>> m_scheduledOrders = QList<Orders>();
    // Nothing fills it: an in-progress presentation always carries it empty.
    std::optional<QList<Orders>> m_completedOrders = QList<Orders>();
};
