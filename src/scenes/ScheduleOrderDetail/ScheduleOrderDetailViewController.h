#pragma once

#include "kit/CancelOrderCommentsView.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailProtocols.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailRouter.h"
#include "scenes/ScheduleOrderDetail/TrackingCellDelegate.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

class MVButton;
class UITableView;
class UITableViewCell;

// What the receiver sees right after scheduling: six fixed rows (the
// server's message, the status, the tracking-history button, the place, the
// day and slot, the sender) above Cancel and Reschedule. Back returns to the
// inbox at the root of the stack, Reschedule to the location screen the
// scheduling started from, the tracking button opens the order's timeline;
// Cancel asks for a reason and, once the order is cancelled, returns to the
// inbox. Openers hand it the record through its router's data destination
// (ScheduleOrderDetailHandOver.h).
class ScheduleOrderDetailViewController : public UIViewController,
                                          public ScheduleOrderDetailPresenterOutput,
                                          public CancelOrderCommentsViewDelegate,
                                          public TrackingCellDelegate,
                                          public UITableViewDataSource,
                                          public UITableViewDelegate
{
    Q_OBJECT
public:
    explicit ScheduleOrderDetailViewController(QWidget *parent = nullptr);
    ~ScheduleOrderDetailViewController() override;
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailViewController)

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    [[nodiscard]] const std::shared_ptr<ScheduleOrderDetailViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ScheduleOrderDetailViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] ScheduleOrderDetailRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<ScheduleOrderDetailRouter> router) { m_router = std::move(router); }

    [[nodiscard]] UITableView *orderDetailTableView() const { return m_orderDetailTableView; }
    [[nodiscard]] MVButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] MVButton *rescheduleButton() const { return m_rescheduleButton; }
    [[nodiscard]] const std::optional<ScheduleOrderDetailTableConfiguration> &orderTableData() const
    {
        return m_orderTableData;
    }
    // The reason overlay last shown, while it is on the window.
    [[nodiscard]] CancelOrderCommentsView *cancelCommentsView() const { return m_cancelCommentsView; }

    void backButtonPressed();
    void cancelButtonPressed(MVButton *sender);
    void scheduleButtonPressed(MVButton *sender);

    // ScheduleOrderDetailPresenterOutput
    void presentContentTableViewWithCells(const ScheduleOrderDetailCellRegistrations &cellsForTableView) override;
    void presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels) override;
    void presentTrackingHistory() override;
    void presentErrorResponseOutput(bool isError, const QString &message) override;

    // CancelOrderCommentsViewDelegate
    void didSelectConfirm(const QString &inputText) override;
    void didSelectCancel() override;

    // TrackingCellDelegate
    void didSelectTrackingDetails() override;

    // UITableViewDataSource / UITableViewDelegate
    int numberOfSections(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRowAt(UITableView *tableView, const IndexPath &indexPath) override;

private:
    void buildView();
    void popToRoot();

    // The row builders, one per row.
    UITableViewCell *getScheduleOrderMessageCell();
    UITableViewCell *getOrderStatusCell();
    UITableViewCell *getTrackCell();
    UITableViewCell *getDeliveryLocationCell();
    UITableViewCell *getDeliveryTimeSlotCell();
    UITableViewCell *getDeliveryReceiverInfoCell();
    // The record as the rows show it now; none without an output.
    [[nodiscard]] std::optional<OrderSummaryInfo> summary() const;
    // A row of free text (message, address) as its builder fills it; the
    // row's height is measured on a cell filled the same way.
    void fillTextRow(int row, UITableViewCell *cell) const;
    // What such a row needs at width to show all its text.
    [[nodiscard]] int fittingRowHeight(int row, int width) const;

    std::shared_ptr<ScheduleOrderDetailViewControllerOutput> m_output;
    std::unique_ptr<ScheduleOrderDetailRouter> m_router;
    UITableView *m_orderDetailTableView = nullptr;
    MVButton *m_cancelButton = nullptr;
    MVButton *m_rescheduleButton = nullptr;
    std::optional<ScheduleOrderDetailTableConfiguration> m_orderTableData;
    // The overlay belongs to the window it is shown on.
    QPointer<CancelOrderCommentsView> m_cancelCommentsView;
    // Never shown: per row of free text, a cell that measures the text the
    // way the row lays it out.
    mutable std::map<int, std::unique_ptr<UITableViewCell>> m_sizingCells;
};
