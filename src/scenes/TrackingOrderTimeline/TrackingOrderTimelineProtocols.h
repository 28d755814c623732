#pragma once

#include <optional>

#include <QList>
#include <QString>

#include "platform/table/UINib.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineHandOver.h"
#include "scenes/TrackingOrderTimeline/OrderActivityModel.h"
#include "scenes/TrackingOrderTimeline/TrackingOrderTimelineModels.h"

class UITableView;

// One cell kind to register on the timeline table.
struct TimelineCellRegistration
{
    QString identifier;
    UINib nib;
};

// What the screen shows; the presenter passes each call on unchanged.
class TrackingOrderTimelineViewControllerInput
{
public:
    virtual ~TrackingOrderTimelineViewControllerInput() = default;
    virtual void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) = 0;
    virtual void presentTableDataCell(const OrderTimelineTableSource &cellModels) = 0;
    virtual void presentTrackingResponse(bool isError, const QString &message) = 0;
    virtual void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) = 0;
};

class TrackingOrderTimelineViewControllerOutput
{
public:
    virtual ~TrackingOrderTimelineViewControllerOutput() = default;
    virtual void viewDidLoad(UITableView *tableView) = 0;
};

class TrackingOrderTimelinePresenterInput : public TrackingOrderTimelineViewControllerInput
{
};

class TrackingOrderTimelinePresenterOutput : public TrackingOrderTimelineViewControllerInput
{
};

class TrackingOrderTimelineInteractorInput
{
public:
    virtual ~TrackingOrderTimelineInteractorInput() = default;
    virtual void viewDidLoad(UITableView *tableView) = 0;
};

class TrackingOrderTimelineInteractorOutput : public TrackingOrderTimelineViewControllerInput
{
};

class TrackingOrderTimelineDataSource
{
public:
    virtual ~TrackingOrderTimelineDataSource() = default;
};

class TrackingOrderTimelineDataDestination
{
public:
    virtual ~TrackingOrderTimelineDataDestination() = default;
    [[nodiscard]] virtual std::optional<QString> orderTrackingNumber() const = 0;
    virtual void setOrderTrackingNumber(const std::optional<QString> &number) = 0;
};

class TrackingOrderTimelineRouterInput
{
public:
    virtual ~TrackingOrderTimelineRouterInput() = default;
};

class TrackingOrderTimelineRouterDataSource
{
public:
    virtual ~TrackingOrderTimelineRouterDataSource() = default;
};
