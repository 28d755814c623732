#pragma once

#include "core/OrderSummaryInfo.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"
#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailModels.h"

#include <QString>

#include <optional>

class UITableView;

// The roles of the scene's parts. Where two roles carry the same operations
// they are one class under two names.

// What the presenter tells the screen.
class ScheduleOrderDetailPresenterOutput
{
public:
    virtual ~ScheduleOrderDetailPresenterOutput() = default;
    virtual void presentContentTableViewWithCells(const ScheduleOrderDetailCellRegistrations &cellsForTableView) = 0;
    virtual void presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels) = 0;
    virtual void presentTrackingHistory() = 0;
    // isError false: the order is cancelled, message is the server's text (may be empty).
    virtual void presentErrorResponseOutput(bool isError, const QString &message) = 0;
};
using ScheduleOrderDetailViewControllerInput = ScheduleOrderDetailPresenterOutput;

// What the screen asks of the interactor.
class ScheduleOrderDetailViewControllerOutput
{
public:
    virtual ~ScheduleOrderDetailViewControllerOutput() = default;
    virtual void viewDidLoad(UITableView *tableView) = 0;
    virtual void cancelOrder(const QString &comments) = 0;
    // The tracking row's button: the timeline, when there is an order to track.
    virtual void showTrackingHistory() = 0;
    // The record the rows show.
    [[nodiscard]] virtual std::optional<OrderSummaryInfo> orderSummaryInfo() const = 0;
};
using ScheduleOrderDetailInteractorInput = ScheduleOrderDetailViewControllerOutput;

// What the interactor tells the presenter.
class ScheduleOrderDetailInteractorOutput
{
public:
    virtual ~ScheduleOrderDetailInteractorOutput() = default;
    virtual void presentContentTableViewWithCells(const ScheduleOrderDetailCellRegistrations &cellsForTableView) = 0;
    virtual void presentTableDataCell(const ScheduleOrderDetailTableConfiguration &cellModels) = 0;
    virtual void presentTrackingHistory() = 0;
    virtual void presentErrorResponseOutput(bool isError, const QString &message) = 0;
};
using ScheduleOrderDetailPresenterInput = ScheduleOrderDetailInteractorOutput;

// What the router reads for the next screens: the record as the screen
// loaded it, whose order the timeline tracks.
class ScheduleOrderDetailRouterDataSource
{
public:
    virtual ~ScheduleOrderDetailRouterDataSource() = default;
    [[nodiscard]] virtual std::optional<OrderSummaryInfo> orderSummary() const = 0;
};
using ScheduleOrderDetailDataSource = ScheduleOrderDetailRouterDataSource;

// The record handed over by the time-slot scene (ScheduleOrderDetailHandOver.h).
using ScheduleOrderDetailDataDestination = ScheduleOrderDetailRouterDataDestination;

class ScheduleOrderDetailRouterInput
{
public:
    virtual ~ScheduleOrderDetailRouterInput() = default;
};
