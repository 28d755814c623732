#pragma once

#include "scenes/ScheduleOrderDetail/ScheduleOrderDetailHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class ScheduleOrderDetailRouter
{
public:
    explicit ScheduleOrderDetailRouter(std::weak_ptr<ScheduleOrderDetailRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(ScheduleOrderDetailRouter)

    [[nodiscard]] std::shared_ptr<ScheduleOrderDetailRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<ScheduleOrderDetailRouterDataDestination> m_dataDestination;
};
