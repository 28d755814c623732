#pragma once

#include "scenes/ScheduleInformation/ScheduleInformationHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class ScheduleInformationRouter
{
public:
    explicit ScheduleInformationRouter(std::weak_ptr<ScheduleInformationRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(ScheduleInformationRouter)

    [[nodiscard]] std::shared_ptr<ScheduleInformationRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<ScheduleInformationRouterDataDestination> m_dataDestination;
};
