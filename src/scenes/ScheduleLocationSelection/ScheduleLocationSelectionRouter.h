#pragma once

#include "scenes/ScheduleLocationSelection/ScheduleLocationSelectionHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class ScheduleLocationSelectionRouter
{
public:
    explicit ScheduleLocationSelectionRouter(
        std::weak_ptr<ScheduleLocationSelectionRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(ScheduleLocationSelectionRouter)

    [[nodiscard]] std::shared_ptr<ScheduleLocationSelectionRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<ScheduleLocationSelectionRouterDataDestination> m_dataDestination;
};
