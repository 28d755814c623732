#pragma once

#include <memory>
#include <optional>

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include "core/AppError.h"
#include "platform/table/UITableView.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineProtocols.h"

// Fetches one order's status history and turns it into the timeline rows and
// the progress stages. The only part of the scene that talks to the server.
// Held by a shared pointer: a request in flight keeps it alive, so a late
// answer is still handled after the screen has gone.
class TrackingOrderTimelineInteractor final
    : public TrackingOrderTimelineInteractorInput,
      public TrackingOrderTimelineRouterDataSource,
      public TrackingOrderTimelineRouterDataDestination,
      public std::enable_shared_from_this<TrackingOrderTimelineInteractor>
{
public:
    TrackingOrderTimelineInteractor() = default;
    Q_DISABLE_COPY_MOVE(TrackingOrderTimelineInteractor)

    // The live codes that end an order's journey.
    [[nodiscard]] static bool isTerminalLiveStatus(const QString &statusCode);

    [[nodiscard]] std::shared_ptr<TrackingOrderTimelineInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<TrackingOrderTimelineInteractorOutput> output) { m_output = std::move(output); }

    [[nodiscard]] std::optional<QString> orderTrackingNumber() const override { return m_orderTrackingNumber; }
    void setOrderTrackingNumber(const std::optional<QString> &number) override { m_orderTrackingNumber = number; }

    [[nodiscard]] UITableView *timelineTableView() const { return m_timelineTableView; }

    // Stores the table, has the cell registered, then requests the history.
    void viewDidLoad(UITableView *tableView) override;
    // The history request: at the load, and again when the screen asks after
    // a failure.
    void getTrackingHistoryDetails() override;
    // History to rows: a terminal live row first, then each history entry, or
    // the latest transit entry when the history is empty.
    void configureHistoryActivity(const OrderTracking::Response &response);
    // The stage flags of the progress strip, from the two latest entries.
    void constructOrderActivityWidget(const OrderTracking::Response &response);
    void reformatOrderActivityForCanceled(bool pickedStatus, bool warehouseStatus, bool dispatchedStatus,
                                          bool isCanceled);

private:
    [[nodiscard]] static QList<TimelineCellRegistration> cellsForTableView();
    void handleHistoryAnswer(const std::optional<QJsonObject> &result, const AppErrorPtr &error);
    void presentError(const QString &message);

    std::shared_ptr<TrackingOrderTimelineInteractorOutput> m_output;
    std::optional<QString> m_orderTrackingNumber;
    QPointer<UITableView> m_timelineTableView;
};
