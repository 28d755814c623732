#pragma once

#include "core/MVInboxOrderList.h"
#include "core/MyOrdersViewType.h"
#include "core/Order.h"
#include "kit/MVButton.h"
#include "platform/table/UINib.h"
#include "scenes/Inbox/MVInboxListHandOver.h"

#include <QList>
#include <QString>

#include <optional>

class MVButton;
class UITableView;

// The scene's protocols. Every list outcome reaches the screen as one
// presentOrderList call, which also names the list type the answer belongs
// to, so that an answer never lands in the other segment's list.

// What the error view says for a list the server has no orders in: the
// interactor's text for a no-content answer, and the screen's for an empty
// successful one. Shown as it is, not a localisation key.
inline QString MVInboxNoOrdersFound()
{
    return QStringLiteral("No orders found");
}

// One card registration: a reuse identifier and the nib registered under it.
struct MVInboxCellRegistration
{
    QString identifier;
    UINib nib;
};
using MVInboxCellRegistrations = QList<MVInboxCellRegistration>;

// The roles of the scene's parts. Where two roles carry the same operations
// they are one class under two names.

// What the presenter tells the screen.
class MVInboxListPresenterOutput
{
public:
    virtual ~MVInboxListPresenterOutput() = default;
    virtual void presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType, bool isError,
                                  const QString &message) = 0;
    virtual void presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView) = 0;
    virtual void presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType) = 0;
    virtual void presentErrorResponseOutput(bool isError, const QString &message) = 0;
    virtual void presentTrackingScreen() = 0;
    // A list asked for again after a change: under way, in place; and
    // failed, the orders on show kept, with message in the list's place
    // until the list's next answer.
    virtual void presentOrderListReloading(MyOrdersViewType orderViewType) = 0;
    virtual void presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message) = 0;
};
using MVInboxListViewControllerInput = MVInboxListPresenterOutput;

// What the screen asks of the interactor.
class MVInboxListViewControllerOutput
{
public:
    virtual ~MVInboxListViewControllerOutput() = default;
    virtual void viewDidLoad(UITableView *tableView) = 0;
    virtual void getMyOrdersList(MyOrdersViewType orderViewType) = 0;
    // The same list again, asked for by nothing the receiver did (a push):
    // no wait over the window, and a failure leaves the list as it shows.
    virtual void reloadMyOrdersListBehind(MyOrdersViewType orderViewType) = 0;
    virtual void showCancelView(const QString &trackingNumber) = 0;
    virtual void getOrderDetails(MVButton *order) = 0;
    virtual void assignTrackingNumber(const QString &trackingNumber) = 0;
};
using MVInboxListInteractorInput = MVInboxListViewControllerOutput;

// What the interactor tells the presenter.
class MVInboxListInteractorOutput
{
public:
    virtual ~MVInboxListInteractorOutput() = default;
    virtual void presentContentTableViewWithCells(const MVInboxCellRegistrations &cellsForTableView) = 0;
    virtual void presentOrderList(const MVInboxOrderList &orders, MyOrdersViewType orderViewType, bool isError,
                                  const QString &message) = 0;
    virtual void presentNextScreen(const QString &trackingId, OrderButtonType orderButtonType) = 0;
    virtual void presentTrackingScreen() = 0;
    virtual void presentErrorResponseOutput(bool isError, const QString &message) = 0;
    virtual void presentOrderListReloading(MyOrdersViewType orderViewType) = 0;
    virtual void presentOrderListNotUpdated(MyOrdersViewType orderViewType, const QString &message) = 0;
};
using MVInboxListPresenterInput = MVInboxListInteractorOutput;

// What the router reads from the interactor for the next screens.
class MVInboxListRouterDataSource
{
public:
    virtual ~MVInboxListRouterDataSource() = default;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    [[nodiscard]] virtual std::optional<QString> orderTrackingNumber() const = 0;
};
using MVInboxListDataSource = MVInboxListRouterDataSource;

// Nothing is handed into this scene (MVInboxListHandOver.h).
using MVInboxListDataDestination = MVInboxListRouterDataDestination;

class MVInboxListRouterInput
{
public:
    virtual ~MVInboxListRouterInput() = default;
};
