#pragma once

#include "core/Order.h"
#include "core/SchedulingLocationDetails.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"
#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionModels.h"

#include <QGeoCoordinate>
#include <QString>

#include <optional>

class GooglePlaceSearchDelegate;

// The roles of the scene's parts. Where two roles carry the same operations
// they are one class under two names.

// What the presenter tells the screen: the outcome of a service check. The
// confirm button is enabled exactly when isError is false; message titles
// it ("" gives the normal confirm title). A check that could not be made
// (the server or the network failed) is no answer about the point: the
// screen says why in message and offers to check again.
class ScheduleLocationSelectionPresenterOutput
{
public:
    virtual ~ScheduleLocationSelectionPresenterOutput() = default;
    virtual void presentServiceResponseOutput(bool isError, const QString &message) = 0;
    virtual void presentServiceCheckFailure(const QString &message) = 0;
};
using ScheduleLocationSelectionViewControllerInput = ScheduleLocationSelectionPresenterOutput;

// What the screen asks of the interactor.
class ScheduleLocationSelectionViewControllerOutput
{
public:
    virtual ~ScheduleLocationSelectionViewControllerOutput() = default;
    virtual void viewdidLoad() = 0;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    // Starts the check of a point whose address arrived; the check of any
    // earlier point is dropped.
    virtual void checkServiceZone(const QGeoCoordinate &coordinate) = 0;
    // The map moved away, or the screen went: the check still running is
    // dropped unanswered.
    virtual void cancelServiceZoneCheck() = 0;
    virtual void assignLocationDetails(const LocationDetails &location) = 0;
};
using ScheduleLocationSelectionInteractorInput = ScheduleLocationSelectionViewControllerOutput;

// What the interactor tells the presenter.
class ScheduleLocationSelectionInteractorOutput
{
public:
    virtual ~ScheduleLocationSelectionInteractorOutput() = default;
    virtual void presentServiceResponseOutput(bool isError, const QString &message) = 0;
    virtual void presentServiceCheckFailure(const QString &message) = 0;
};
using ScheduleLocationSelectionPresenterInput = ScheduleLocationSelectionInteractorOutput;

// What the router reads from the interactor for the time-slot screen.
class ScheduleLocationSelectionRouterDataSource
{
public:
    virtual ~ScheduleLocationSelectionRouterDataSource() = default;
    [[nodiscard]] virtual std::optional<Order> scheduledOrder() const = 0;
    [[nodiscard]] virtual std::optional<SchedulingLocationDetails> locationDetails() const = 0;
};
using ScheduleLocationSelectionDataSource = ScheduleLocationSelectionRouterDataSource;

// The order to schedule (ScheduleLocationSelectionHandOver.h).
using ScheduleLocationSelectionDataDestination = ScheduleLocationSelectionRouterDataDestination;

// The next screens the screen asks its router for.
class ScheduleLocationSelectionRouterInput
{
public:
    virtual ~ScheduleLocationSelectionRouterInput() = default;
    // The time-slot screen for the order and the confirmed point, pushed.
    virtual void scheduleDeliveryInformationViewController() = 0;
    // The place search, presented modally; delegate hears what it finds.
    virtual void presentPlaceSearch(GooglePlaceSearchDelegate *delegate) = 0;
};
