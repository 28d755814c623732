/*
 * Asks the server for one order's tracking history and turns the answer into timeline rows and
 * progress-strip stages for the presenter. The screen's viewDidLoad registers the cell kind and
 * starts the request. The answer callback unlocks the activity indicator, then runs the row
 * builder and the stage builder on the same decoded response. Failures go out as errors through
 * presentTrackingResponse.
 */
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineInteractor.h"

#include "core/AppError.h"
#include "core/OrderState.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppColors.h"
#include "network/ApiAnswer.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/NetworkRequestConstants.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "scenes/TrackingOrderTimeline/TimelineTableViewCell.h"

namespace {

// Serves both History and LatestOrder, which share field names. Every row gets a theme-coloured
// point and a transparent back colour. Comments are joined one per line, so an empty list gives an
// empty description.
template<typename Entry>
TimelineRow rowFromEntry(const Entry &entry)
{
    TimelineRow row;
    row.point = TimelinePoint(AppColors::appThemeColor(), true);
    row.backColor = Qt::transparent;
    row.title = entry.status_name;
    row.description = entry.comments.join(QLatin1Char('\n'));
    row.time = entry.created_at;
    return row;
}

QString wrongMessage()
{
    return NetworkRequestConstants().WrongMSG();
}

} // namespace

// Compares the code with the raw value of each of the seven listed states in turn; any other code
// gives false.
bool TrackingOrderTimelineInteractor::isTerminalLiveStatus(const QString &statusCode)
{
    static const OrderState::Value terminal[] = {
        OrderState::cancelled, OrderState::missing, OrderState::suspended, OrderState::returnToClient,
        OrderState::returnToSender, OrderState::lost, OrderState::returned,
    };
    for (OrderState::Value state : terminal) {
        if (statusCode == OrderState(state).rawValue())
            return true;
    }
    return false;
}

QList<TimelineCellRegistration> TrackingOrderTimelineInteractor::cellsForTableView()
{
    const QString name = TimelineTableViewCell::nibName();
    return {TimelineCellRegistration{name, UINib(name)}};
}

void TrackingOrderTimelineInteractor::viewDidLoad(UITableView *tableView)
{
    m_timelineTableView = tableView;
    if (m_output)
        m_output->presentContentTableViewWithCells(cellsForTableView());
    getTrackingHistoryDetails();
}

void TrackingOrderTimelineInteractor::presentError(const QString &message)
{
    if (m_output)
        m_output->presentTrackingResponse(true, message);
}

void TrackingOrderTimelineInteractor::getTrackingHistoryDetails()
{
    // An absent or empty number fails at once, before the indicator is locked, so nothing is left
    // to unlock.
    if (!m_orderTrackingNumber || m_orderTrackingNumber->isEmpty()) {
        presentError(wrongMessage());
        return;
    }
    ActivityIndicator::shared().lockView();
    // The callback holds a shared pointer so the interactor lives until the answer comes.
    // shared_from_this needs the interactor to be owned by a shared_ptr already, as configure
    // makes it.
    auto self = shared_from_this();
    auto request = OrderApiRequestBuilder::getOrderTrackingHistory(
        *m_orderTrackingNumber,
        [self](const std::optional<QJsonObject> &result, const AppErrorPtr &error) {
            self->handleHistoryAnswer(result, error);
        });
    NetworkService().execute(request);
}

void TrackingOrderTimelineInteractor::handleHistoryAnswer(const std::optional<QJsonObject> &result,
                                                          const AppErrorPtr &error)
{
    // Unlock comes first so that the failure path below also releases the view locked in
    // getTrackingHistoryDetails.
    ActivityIndicator::shared().unlock();
    const ApiAnswer answer(result, error);
    if (answer.isFailure()) {
        presentError(answer.message());
        return;
    }
    const auto response = answer.map<OrderTracking::Response>();
    // The stage strip is still built even when the row builder has just presented an error.
    configureHistoryActivity(response);
    constructOrderActivityWidget(response);
}

void TrackingOrderTimelineInteractor::configureHistoryActivity(const OrderTracking::Response &response)
{
    // Example: a terminal live latest plus a transit history of three entries gives four rows,
    // with the live one first. With no history and a transit latest, it gives two.
    QList<TimelineRow> rows;
    if (response.live_status && response.live_status->latest
        && isTerminalLiveStatus(response.live_status->latest->status_code)) {
        rows.append(rowFromEntry(*response.live_status->latest));
    }
    // A missing transit block fails the whole table and drops any live row already built.
    if (!response.trans_status) {
        presentError(localized(QStringLiteral("Some error occured")));
        return;
    }
    const TransStatus &trans = *response.trans_status;
    // An absent history and an empty one both count as zero, and both fall back to the transit
    // latest entry.
    const qsizetype count = trans.history ? trans.history->size() : 0;
    if (count == 0) {
        if (!trans.latest) {
            presentError(localized(QStringLiteral("Some error occured")));
            return;
        }
        rows.append(rowFromEntry(*trans.latest));
    } else {
        for (const History &entry : *trans.history)
            rows.append(rowFromEntry(entry));
    }
    OrderTimelineTableSource source;
    source.data.insert(0, rows);
    if (m_output)
        m_output->presentTableDataCell(source);
}

void TrackingOrderTimelineInteractor::constructOrderActivityWidget(const OrderTracking::Response &response)
{
    bool picked = false;
    bool warehouse = false;
    bool dispatched = false;
    bool delivered = false;
    bool cancelled = false;

    if (response.live_status && response.live_status->latest
        && isTerminalLiveStatus(response.live_status->latest->status_code)) {
        cancelled = true;
    }
    if (response.trans_status && response.trans_status->latest) {
        const QString code = response.trans_status->latest->status_code;
        const auto is = [&code](OrderState::Value state) { return code == OrderState(state).rawValue(); };
        // Stages are cumulative. Delivered sets all four flags, the warehouse-side codes set two,
        // dispatched sets three and picked sets one; any other code leaves all four false.
        if (is(OrderState::delivered)) {
            picked = warehouse = dispatched = delivered = true;
        } else if (is(OrderState::received) || is(OrderState::shelved) || is(OrderState::readyToDispatch)
                   || is(OrderState::bagged)) {
            picked = warehouse = true;
        } else if (is(OrderState::dispatched)) {
            picked = warehouse = dispatched = true;
        } else if (is(OrderState::picked)) {
            picked = true;
        }
        if (is(OrderState::aborted) || is(OrderState::returned))
            cancelled = true;
    }

    // A cancelled order never gets the four-stage strip; it gets a list that ends in the cancelled
    // stage.
    if (cancelled) {
        reformatOrderActivityForCanceled(picked, warehouse, dispatched, cancelled);
        return;
    }
    if (m_output) {
        m_output->constructOrderActivityWidget({
            {picked, OrderActivityModelImage::picked},
            {warehouse, OrderActivityModelImage::warehouse},
            {dispatched, OrderActivityModelImage::dispatched},
            {delivered, OrderActivityModelImage::delivered},
        });
    }
}

// Picked always comes first and cancelled last. Warehouse appears when dispatched or warehouse was
// reached, and dispatched only when it was reached. Example: picked and warehouse true with
// dispatched false gives picked, warehouse, cancelled.
void TrackingOrderTimelineInteractor::reformatOrderActivityForCanceled(bool pickedStatus, bool warehouseStatus,
                                                                       bool dispatchedStatus, bool isCanceled)
{
    QList<OrderActivityModel> models;
    models.append({pickedStatus, OrderActivityModelImage::picked});
    if (dispatchedStatus) {
        models.append({warehouseStatus, OrderActivityModelImage::warehouse});
        models.append({dispatchedStatus, OrderActivityModelImage::dispatched});
    } else if (warehouseStatus) {
        models.append({warehouseStatus, OrderActivityModelImage::warehouse});
    }
    models.append({isCanceled, OrderActivityModelImage::cancelled});
    if (m_output)
        m_output->constructOrderActivityWidget(models);
}
