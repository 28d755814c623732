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

// The roles of the scene's parts. Where two roles carry the same operations
// they are one class under two names.

// What the presenter tells the screen: each call of the interactor, unchanged.
class TrackingOrderTimelinePresenterOutput
{
public:
    virtual ~TrackingOrderTimelinePresenterOutput() = default;
    virtual void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) = 0;
    virtual void presentTableDataCell(const OrderTimelineTableSource &cellModels) = 0;
    virtual void presentTrackingResponse(bool isError, const QString &message) = 0;
    virtual void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) = 0;
};
using TrackingOrderTimelineViewControllerInput = TrackingOrderTimelinePresenterOutput;

// What the interactor tells the presenter.
class TrackingOrderTimelineInteractorOutput
{
public:
    virtual ~TrackingOrderTimelineInteractorOutput() = default;
    virtual void presentContentTableViewWithCells(const QList<TimelineCellRegistration> &cellsForTableView) = 0;
    virtual void presentTableDataCell(const OrderTimelineTableSource &cellModels) = 0;
    virtual void presentTrackingResponse(bool isError, const QString &message) = 0;
    virtual void constructOrderActivityWidget(const QList<OrderActivityModel> &dataModelArray) = 0;
};
using TrackingOrderTimelinePresenterInput = TrackingOrderTimelineInteractorOutput;

// What the screen asks of the interactor.
class TrackingOrderTimelineViewControllerOutput
{
public:
    virtual ~TrackingOrderTimelineViewControllerOutput() = default;
    virtual void viewDidLoad(UITableView *tableView) = 0;
    // Asks for the history again, after a load that failed.
    virtual void getTrackingHistoryDetails() = 0;
};
using TrackingOrderTimelineInteractorInput = TrackingOrderTimelineViewControllerOutput;

// The router reads nothing from the interactor.
class TrackingOrderTimelineRouterDataSource
{
public:
    virtual ~TrackingOrderTimelineRouterDataSource() = default;
};
using TrackingOrderTimelineDataSource = TrackingOrderTimelineRouterDataSource;

// The tracking number (TrackingOrderTimelineHandOver.h).
using TrackingOrderTimelineDataDestination = TrackingOrderTimelineRouterDataDestination;

class TrackingOrderTimelineRouterInput
{
public:
    virtual ~TrackingOrderTimelineRouterInput() = default;
};
