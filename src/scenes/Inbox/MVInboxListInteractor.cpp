#include "scenes/Inbox/MVInboxListInteractor.h"

#include "core/Repository.h"
#include "kit/ActivityIndicator.h"
#include "kit/MVButton.h"
#include "kit/TableViewCellIdentifier.h"
#include "kit/TableViewCellNibName.h"
#include "network/ApiAnswer.h"
#include "network/CancelOrderAnswer.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/table/UITableView.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIWindow.h"
#include "scenes/Inbox/MVInboxListLogging.h"

Q_LOGGING_CATEGORY(lcInbox, "zuvel.scenes.inbox")

MVInboxListInteractor::~MVInboxListInteractor() = default;

MVInboxCellRegistrations MVInboxListInteractor::cellsForTableView() const
{
    const UINib nib(TableViewCellNibName(TableViewCellNibName::inProgressCell).rawValue());
    return {
        {TableViewCellIdentifier(TableViewCellIdentifier::notScheduled).rawValue(), nib},
        {TableViewCellIdentifier(TableViewCellIdentifier::scheduled).rawValue(), nib},
        {TableViewCellIdentifier(TableViewCellIdentifier::completed).rawValue(), nib},
    };
}

void MVInboxListInteractor::viewDidLoad(UITableView *tableView)
{
    m_inboxTableView = tableView;
    if (m_output)
        m_output->presentContentTableViewWithCells(cellsForTableView());
}

void MVInboxListInteractor::getMyOrdersList(MyOrdersViewType orderViewType)
{
    // Only the completed list is shown from its stored copy.
    const std::optional<JsonData> storedCopy = orderViewType == MyOrdersViewType::Completed
        ? Repository::user().jsonDataForKey(orderViewType.storageKey())
        : std::nullopt;
    if (storedCopy) {
        // The last completed list is shown at once, read from its text as
        // its answer was; the answer replaces it.
        parseAndPresentResult(*storedCopy, orderViewType);
        requestMyOrdersList(orderViewType, ListRequest::OverStoredCopy);
        return;
    }
    ActivityIndicator::shared().lockView();
    requestMyOrdersList(orderViewType, ListRequest::Waited);
}

void MVInboxListInteractor::reloadMyOrdersListBehind(MyOrdersViewType orderViewType)
{
    requestMyOrdersList(orderViewType, ListRequest::Behind);
}

void MVInboxListInteractor::requestMyOrdersList(MyOrdersViewType orderViewType, ListRequest listRequest)
{
    auto self = shared_from_this();
    const ServiceRequestModel request = OrderApiRequestBuilder::getMyOrders(
        orderViewType, ApiDataCallback([self, orderViewType, listRequest](const std::optional<JsonData> &data,
                                                                           const AppErrorPtr &error) {
            self->ordersAnswerReceived(orderViewType, data, error, listRequest);
        }));
    NetworkService().execute(request);
}

void MVInboxListInteractor::ordersAnswerReceived(MyOrdersViewType orderViewType,
                                                 const std::optional<JsonData> &result, const AppErrorPtr &error,
                                                 ListRequest request)
{
    // The indicator counts its locks: only the request that showed it hides it.
    if (request == ListRequest::Waited)
        ActivityIndicator::shared().unlock();

    if (error && error->code() == 204) {
        Repository::user().removeObjectForKey(orderViewType.storageKey());
        presentFailure(orderViewType, MVInboxNoOrdersFound(), false);
        return;
    }
    const ApiAnswer answer(result, error);
    if (answer.isFailure()) {
        const char *list = orderViewType == MyOrdersViewType::InProgress ? "in-progress" : "completed";
        const char *how = answer.isRefusal()            ? "with a refusal"
                          : answer.isTransportFailure() ? "without an answer"
                                                        : "with an answer it could not use";
        if (request == ListRequest::Behind) {
            // Nobody asked: the list that shows stays, and so does its copy.
            qCWarning(lcInbox) << "a reload of the" << list << "list that nobody asked for failed" << how;
            return;
        }
        if (request == ListRequest::AfterChange) {
            // The orders the person had stay, shown and kept: they are the
            // latest the server gave. The list says, in its place, that it
            // may not show the change yet.
            qCWarning(lcInbox) << "the" << list << "list asked for again after a change failed" << how;
            if (m_output)
                m_output->presentOrderListNotUpdated(orderViewType, localized(QStringLiteral("Order_List_Not_Updated")));
            return;
        }
        presentFailure(orderViewType, answer.message(), orderViewType == MyOrdersViewType::InProgress);
        return;
    }
    parseAndPresentResult(answer.jsonData(), orderViewType);
}

void MVInboxListInteractor::presentFailure(MyOrdersViewType orderViewType, const QString &message, bool removeStoredCopy)
{
    if (removeStoredCopy)
        Repository::user().removeObjectForKey(orderViewType.storageKey());
    if (m_output)
        m_output->presentOrderList(currentLists(), orderViewType, true, message);
}

MVInboxOrderList MVInboxListInteractor::currentLists() const
{
    return MVInboxOrderList(m_notScheduledOrders, m_scheduledOrders, m_completedOrders);
}

void MVInboxListInteractor::parseAndPresentResult(const JsonData &result, MyOrdersViewType orderViewType)
{
    // The raw "data" object is kept before mapping, whatever the mapping makes
    // of it. Handed over as JSON (its own text, for an answer), it costs
    // nothing here: the store reads and writes it in the background.
    Repository::user().saveObject(result.toStorable(), orderViewType.storageKey());
    if (orderViewType == MyOrdersViewType::InProgress)
        parseInProgressOrders(result.map<MyOrdersListInProgress::Response>());
    else
        parseCompletdOrders(result.map<MyOrdersListCompleted::Response>());
}

void MVInboxListInteractor::parseInProgressOrders(MyOrdersListInProgress::Response inboxResponse)
{
    if (inboxResponse.orders) {
        QList<Orders> notScheduled;
        QList<Orders> scheduled;
        for (Orders &order : *inboxResponse.orders)
            (order.delivery_isscheduled ? scheduled : notScheduled).append(std::move(order));
        m_notScheduledOrders = std::move(notScheduled);
        m_scheduledOrders = std::move(scheduled);
    } else {
        m_notScheduledOrders.reset();
        m_scheduledOrders.reset();
    }
    if (m_output)
        m_output->presentOrderList(currentLists(), MyOrdersViewType::InProgress, false, QString());
}

void MVInboxListInteractor::parseCompletdOrders(const MyOrdersListCompleted::Response &inboxResponse)
{
    if (m_output) {
        m_output->presentOrderList(MVInboxOrderList(m_notScheduledOrders, m_scheduledOrders, inboxResponse.orders),
                                   MyOrdersViewType::Completed, false, QString());
    }
}

void MVInboxListInteractor::getOrderDetails(MVButton *order)
{
    if (!order || !order->order()) {
        qCWarning(lcInbox) << "a card button without an order";
        return;
    }
    // Through JSON text, as the scheduling scenes read an Order: the derived
    // delivery date does not travel.
    m_scheduledOrder = JsonMapper::fromJsonObject<Order>(JsonMapper::toJsonObject(*order->order()));
    if (m_output) {
        m_output->presentNextScreen(m_scheduledOrder->so_number, order->orderButtonType());
    }
}

void MVInboxListInteractor::assignTrackingNumber(const QString &trackingNumber)
{
    m_orderTrackingNumber = trackingNumber;
    if (m_output)
        m_output->presentTrackingScreen();
}

void MVInboxListInteractor::showCancelView(const QString &trackingNumber)
{
    m_cancelOrderTrackingNumber = trackingNumber;
    UIWindow *window = UIApplication::shared()->keyWindow();
    if (!window) {
        qCWarning(lcInbox) << "no key window for the cancel overlay";
        return;
    }
    auto *overlay = new CancelOrderCommentsView(window->rect(), trackingNumber);
    m_cancelCommentsView = overlay;
    overlay->setDelegate(this);
    window->addSubview(overlay);
}

void MVInboxListInteractor::didSelectConfirm(const QString &inputText)
{
    const QString trackingNumber = m_cancelOrderTrackingNumber.value_or(QString());
    if (trackingNumber.isEmpty())
        return;
    // The server must get a reason; a blank one is refused here.
    if (inputText.trimmed().isEmpty()) {
        if (m_output)
            m_output->presentErrorResponseOutput(true, localized(QStringLiteral("Cancel_Reason_Required")));
        return;
    }
    cancelOrder(trackingNumber, inputText);
}

void MVInboxListInteractor::didSelectCancel() {}

void MVInboxListInteractor::cancelOrder(const QString &trackingNumber, const QString &comments)
{
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    const ServiceRequestModel request = OrderApiRequestBuilder::cancelOrder(
        trackingNumber, comments,
        [self, trackingNumber](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->cancelAnswerReceived(trackingNumber, data, error);
        });
    NetworkService().execute(request);
}

void MVInboxListInteractor::cancelAnswerReceived(const QString &trackingNumber, const std::optional<QJsonObject> &result,
                                                 const AppErrorPtr &error)
{
    ActivityIndicator::shared().unlock();
    const CancelOrderAnswer answer(trackingNumber, result, error);
    // Told as its answer comes: the server's words, or why it failed (that
    // it may have been saved, when its answer was lost).
    if (m_output)
        m_output->presentErrorResponseOutput(answer.isError(), answer.message());
    // Cancelled, or perhaps: the list shows what the server holds, asked for
    // again at once as a wait of its own, in place. Neither waits on the
    // other: an alert may stand unanswered for good (under a mandatory
    // update's prompt), and a list may be long in coming.
    if (!answer.isError() || answer.mayHaveBeenSaved())
        reloadAfterChange(MyOrdersViewType::InProgress);
}

void MVInboxListInteractor::reloadAfterChange(MyOrdersViewType orderViewType)
{
    if (m_output)
        m_output->presentOrderListReloading(orderViewType);
    requestMyOrdersList(orderViewType, ListRequest::AfterChange);
}
