#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>

#include "kit/LoadFailureView.h"
#include "platform/table/UITableViewDataSource.h"
#include "platform/table/UITableViewDelegate.h"
#include "platform/ui/UIViewController.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineProtocols.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineRouter.h"

#include "platform/table/UITableView.h"

// The tracking screen: the progress strip above the order's timeline.
// Openers set the tracking number through the router's data destination
// before the push (TrackingOrderTimelineHandOver.h); loading the view sends
// the request. A load that failed is told by an alert and then in place of
// the timeline, with a way to ask again (LoadFailureView). Back returns to
// the root.
class TrackingOrderTimelineViewController : public UIViewController,
                                            public TrackingOrderTimelinePresenterOutput,
                                            public UITableViewDataSource,
                                            public UITableViewDelegate
{
    Q_OBJECT
public:
    explicit TrackingOrderTimelineViewController(QWidget *parent = nullptr);
    ~TrackingOrderTimelineViewController() override;

    [[nodiscard]] std::shared_ptr<TrackingOrderTimelineViewControllerOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<TrackingOrderTimelineViewControllerOutput> output) { m_output = std::move(output); }
    [[nodiscard]] TrackingOrderTimelineRouter *router() const { return m_router.get(); }
    void setRouter(std::unique_ptr<TrackingOrderTimelineRouter> router) { m_router = std::move(router); }

    [[nodiscard]] QWidget *orderActivityView() const { return m_orderActivityView; }
    [[nodiscard]] UITableView *timeLineTableView() const { return m_timeLineTableView; }
    [[nodiscard]] LoadFailureView *loadFailureView() const { return m_loadFailureView; }
    [[nodiscard]] const std::optional<OrderTimelineTableSource> &orderTimeLineTableData() const
    {
        return m_orderTimeLineTableData;
    }

    void awakeFromNib() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void backButtonPressed();

    void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) override;
    void presentTableDataCell(const OrderTimelineTableSource &cellModels) override;
    void presentTrackingResponse(bool isError, const QString &message) override;
    void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) override;

    // Left edge of the strip of stageCount stages: 28 at width 375 and 35 at
    // width 414, centred at any other width.
    [[nodiscard]] int getTimeLineOrigin(int stageCount) const;

    // Table data source (the timeline rows).
    int numberOfSections(UITableView *tableView) override;
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAt(UITableView *tableView, const IndexPath &indexPath) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutStrip();

    struct StripItem
    {
        QPointer<QWidget> view;
        int offset = 0;   // from the strip's left edge
        int top = 0;
    };

    std::shared_ptr<TrackingOrderTimelineViewControllerOutput> m_output;
    std::unique_ptr<TrackingOrderTimelineRouter> m_router;
    QPointer<QWidget> m_content;  // the strip and the timeline
    QPointer<QWidget> m_orderActivityView;
    QPointer<UITableView> m_timeLineTableView;
    QPointer<LoadFailureView> m_loadFailureView;
    std::optional<OrderTimelineTableSource> m_orderTimeLineTableData;
    QList<StripItem> m_strip;
    int m_stripStageCount = 0;
};
