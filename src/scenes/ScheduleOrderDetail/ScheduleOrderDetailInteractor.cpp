/*
 * Runs the summary's business steps. On load it marks the inbox for a refresh and copies the
 * handed-over record into m_orderSummary, which the router and the tracking and cancel checks
 * read. It then sends the row registrations and the six-row table configuration out. Tracking and
 * cancel both stop with the generic wrong message when no record was loaded. Cancel also needs a
 * non-blank reason: it locks the activity indicator and sends the request, and the answer unlocks
 * the indicator and is passed on. Every output is skipped while m_output is unset.
 */
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailInteractor.h"

#include "core/Repository.h"
#include "kit/ActivityIndicator.h"
#include "network/CancelOrderAnswer.h"
#include "network/NetworkRequestConstants.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/foundation/Bundle.h"
#include "platform/table/UITableView.h"
#include "scenes/ScheduleOrderDetail/CurrentStatusTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryReceiverTableViewCell.h"
#include "scenes/ScheduleOrderDetail/DeliveryTimeTableViewCell.h"
#include "scenes/ScheduleOrderDetail/OrderDetailTrackingHistoryTableViewCell.h"
#include "scenes/ScheduleOrderDetail/ScheduleInformationTableViewCell.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailLogging.h"
#include "scenes/ScheduleOrderDetail/ScheduledMessageTableViewCell.h"

Q_LOGGING_CATEGORY(lcScheduleOrderDetail, "zuvel.scenes.summary")

namespace {

// Six rows, matching the six registrations and the six heights below. The screen falls back to
// automatic height for any row past the height list.
constexpr int kNumberOfRows = 6;

} // namespace

ScheduleOrderDetailInteractor::~ScheduleOrderDetailInteractor() = default;

UITableView *ScheduleOrderDetailInteractor::orderDetailTableView() const
{
    return m_orderDetailTableView;
}

ScheduleOrderDetailCellRegistrations ScheduleOrderDetailInteractor::cellsForTableView()
{
    // This order is only the order of registration; which cell fills which row is decided by the
    // screen's cellForRowAt.
    return {
        {ScheduledMessageTableViewCellIdentifier, UINib(ScheduledMessageTableViewCell::nibName())},
        {CurrentStatusTableViewCellIdentifier, UINib(CurrentStatusTableViewCell::nibName())},
        {TrackingHistoryCellIdentifier, UINib(OrderDetailTrackingHistoryTableViewCell::nibName())},
        {DeliveryLocationCellIdentifier, UINib(ScheduleInformationTableViewCell::nibName())},
        {DeliveryTimeTableViewCellIdentifier, UINib(DeliveryTimeTableViewCell::nibName())},
        {DeliveryReceiverCellIdentifier, UINib(DeliveryReceiverTableViewCell::nibName())},
    };
}

QList<qreal> ScheduleOrderDetailInteractor::heightForRowAtIndexPath()
{
    // Heights by row: 120 message, 90 status, 60 tracking button, 70 location, 70 time slot, 90
    // receiver. The screen may grow rows 0 and 3 past these to fit their text.
    return {120, 90, 60, 70, 70, 90};
}

void ScheduleOrderDetailInteractor::viewDidLoad(UITableView *tableView)
{
    // The inbox reloads its in-progress list the next time it shows, so the
    // receiver who leaves the summary finds the order as scheduled.
    Repository::user().saveObject(true, Repository::UserSpecific::refreshInprogressOrder);
    m_orderDetailTableView = tableView;
    // Taken once here. A record set after the load still reaches the rows, which read
    // orderSummaryInfo, but it does not reach the router or the tracking and cancel checks, which
    // read this copy.
    m_orderSummary = m_orderSummaryInfo;
    if (!m_orderSummary)
        qCWarning(lcScheduleOrderDetail) << "the summary was shown without its record";
    if (m_output)
        m_output->presentContentTableViewWithCells(cellsForTableView());
    // Registrations are sent first because the configuration makes the screen reload the table,
    // which dequeues cells by these identifiers.
    const ScheduleOrderDetailTableConfiguration configuration(kNumberOfRows, heightForRowAtIndexPath());
    if (m_output)
        m_output->presentTableDataCell(configuration);
}

void ScheduleOrderDetailInteractor::showTrackingHistory()
{
    // Without a record there is no order to track: the timeline would ask
    // for an empty tracking number.
    if (!m_orderSummary) {
        // Sent as an error, so the screen shows an alert and stays on the summary.
        presentErrorResponseOutput(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    if (m_output)
        m_output->presentTrackingHistory();
}

void ScheduleOrderDetailInteractor::cancelOrder(const QString &comments)
{
    if (!m_orderSummary) {
        presentErrorResponseOutput(true, NetworkRequestConstants().WrongMSG());
        return;
    }
    // The server must get a reason; a blank one is refused here.
    if (comments.trimmed().isEmpty()) {
        presentErrorResponseOutput(true, localized(QStringLiteral("Cancel_Reason_Required")));
        return;
    }
    ActivityIndicator::shared().lockView();
    // shared_from_this needs the interactor to be owned by a shared_ptr, as the configurator makes
    // it. The callback's strong copy keeps the interactor alive until the answer arrives.
    auto self = shared_from_this();
    // Captured by value, so the answer is built for the order the request was sent for.
    const QString trackingNumber = m_orderSummary->order().tracking_number;
    const ServiceRequestModel request = OrderApiRequestBuilder::cancelOrder(
        trackingNumber, comments,
        [self, trackingNumber](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->cancelAnswerReceived(trackingNumber, data, error);
        });
    NetworkService().execute(request);
}

void ScheduleOrderDetailInteractor::cancelAnswerReceived(const QString &trackingNumber,
                                                         const std::optional<QJsonObject> &result,
                                                         const AppErrorPtr &error)
{
    // Unlocked before anything else, so the indicator goes away for a success and for an error
    // alike.
    ActivityIndicator::shared().unlock();
    const CancelOrderAnswer answer(trackingNumber, result, error);
    // CancelOrderAnswer decides the outcome. A success arrives with isError false and a message
    // that may be empty, and the screen reads an empty message as a plain return to the root.
    presentErrorResponseOutput(answer.isError(), answer.message());
}

void ScheduleOrderDetailInteractor::presentErrorResponseOutput(bool isError, const QString &message)
{
    if (m_output)
        m_output->presentErrorResponseOutput(isError, message);
}
