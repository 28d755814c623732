#pragma once

#include "core/MyOrdersViewType.h"
#include "core/Orders.h"
#include "kit/ContentMessage.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/Inbox/InProgressTableViewCell.h"
#include "scenes/Inbox/MVInboxListProtocols.h"
#include "scenes/Inbox/SegmentMenuView.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class MVInboxListRouter;
class QLabel;
class UIRefreshControl;
class UITableView;
struct Notification;

// The receiver's home screen: the in-progress orders (not scheduled, then
// scheduled by delivery day) and the completed orders, one list at a time
// under the segment menu, each in its own table with pull to refresh. One
// error view serves both lists: a failed load's message, or "No orders
// found". A list asked for again after a change that does not come keeps
// its orders on show, with a notice above them saying so. The same instance
// serves every visit of its side-menu container, so lists, segment and
// flags persist.
class MVInboxListViewController : public UIViewController,
                                  public MVInboxListPresenterOutput,
                                  public SegmentMenuViewDelegate,
                                  public InProgressTableViewCellDelegate,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate
{
    Q_OBJECT
public:
    explicit MVInboxListViewController(QWidget *parent = nullptr);
    ~MVInboxListViewController() override;
    Q_DISABLE_COPY_MOVE(MVInboxListViewController)

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    [[nodiscard]] const std::shared_ptr<MVInboxListViewControllerOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<MVInboxListViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] MVInboxListRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<MVInboxListRouter> router);

    [[nodiscard]] SegmentMenuView *segmentMenuView() const { return m_segmentMenuView; }
    [[nodiscard]] UITableView *ordersInProgressTableView() const { return m_ordersInProgressTableView; }
    [[nodiscard]] UITableView *ordersCompletedTableView() const { return m_ordersCompletedTableView; }
    [[nodiscard]] QWidget *errorView() const { return m_errorView; }
    [[nodiscard]] QLabel *errorImageView() const { return m_errorImageView; }
    [[nodiscard]] QLabel *errorMessageLabel() const { return m_errorMessageLabel; }
    [[nodiscard]] QWidget *listNoticeView() const { return m_listNoticeView; }
    [[nodiscard]] QLabel *listNoticeLabel() const { return m_listNoticeLabel; }
    [[nodiscard]] UIRefreshControl *orderCompletdRefreshControl() const { return m_orderCompletdRefreshControl; }
    [[nodiscard]] UIRefreshControl *orderInprogressRefreshControl() const { return m_orderInprogressRefreshControl; }
    [[nodiscard]] const QList<Orders> &notScheduledOrders() const { return m_notScheduledOrders; }
    [[nodiscard]] const QList<Orders> &scheduledOrders() const { return m_scheduledOrders; }
    [[nodiscard]] const QList<Orders> &completedOrders() const { return m_completedOrders; }
    [[nodiscard]] MyOrdersViewType orderViewType() const { return m_orderViewType; }
    [[nodiscard]] bool isOrderCompletedLoaded() const { return m_isOrderCompletedLoaded; }

    // MVInboxListPresenterOutput
    void presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType, bool isError,
                          const QString &message) override;
    void presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView) override;
    void presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType) override;
    void presentErrorResponseOutput(bool isError, const QString &message) override;
    void presentTrackingScreen() override;
    void presentOrderListReloading(MyOrdersViewType orderViewType) override;
    void presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message) override;

    // SegmentMenuViewDelegate
    void didSelectSegment(int segmentID) override;

    // InProgressTableViewCellDelegate
    void didSelectLeftButton(MVButton *orderInfo) override;
    void didSelectMiddleButton(MVButton *orderInfo) override;
    void didSelectRightButton(MVButton *orderInfo) override;

    // UITableViewDataSource / UITableViewDelegate
    int numberOfSections(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRowAt(UITableView *tableView, const IndexPath &indexPath) override;

    void postRemoteNotificationHandler(const Notification &notification);
    void refreshInprogressOrder();
    void refreshCompletedOrder();
    void refreshInProgressOrder();

    // Scheduled orders by delivery day, earliest first; a day that does not
    // read as "yyyy-MM-dd" sorts last; equal days keep the server's order.
    [[nodiscard]] static QList<Orders> sortedByDeliveryDay(const QList<Orders> &orders);

private:
    void buildView();
    void setNavigationBar();
    void loadDataInTable(MyOrdersViewType orderViewMode);
    void showErrorView(const QString &message);
    // The notice of the list on show, if it has one; else none shows.
    void showListNotice(ContentMessage::Heard heard = ContentMessage::Heard::AsTheyShow);
    [[nodiscard]] UIRefreshControl *refreshControlOf(MyOrdersViewType orderViewType) const;
    [[nodiscard]] std::optional<QString> &noticeOf(MyOrdersViewType orderViewType);
    [[nodiscard]] bool usesTwoSections(const UITableView *tableView) const;

    std::shared_ptr<MVInboxListViewControllerOutput> m_output;
    std::unique_ptr<MVInboxListRouter> m_router;
    SegmentMenuView *m_segmentMenuView = nullptr;
    UITableView *m_ordersInProgressTableView = nullptr;
    UITableView *m_ordersCompletedTableView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorImageView = nullptr;
    QLabel *m_errorMessageLabel = nullptr;
    // Above the lists: a list's orders on show are not the server's latest.
    QWidget *m_listNoticeView = nullptr;
    QLabel *m_listNoticeLabel = nullptr;
    QList<Orders> m_notScheduledOrders;
    QList<Orders> m_scheduledOrders;
    QList<Orders> m_completedOrders;
    MyOrdersViewType m_orderViewType = MyOrdersViewType::InProgress;
    bool m_isOrderCompletedLoaded = false;
    UIRefreshControl *m_orderCompletdRefreshControl = nullptr;
    UIRefreshControl *m_orderInprogressRefreshControl = nullptr;
    // What the error view says for an empty list of each type: the last
    // failure's message, or "No orders found" after a successful answer.
    std::optional<QString> m_inProgressMessage;
    std::optional<QString> m_completedMessage;
    // What each list's notice says, until its next answer.
    std::optional<QString> m_inProgressNotice;
    std::optional<QString> m_completedNotice;
};
