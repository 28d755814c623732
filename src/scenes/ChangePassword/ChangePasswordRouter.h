#pragma once

#include "scenes/ChangePassword/ChangePasswordHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class ChangePasswordRouter
{
public:
    explicit ChangePasswordRouter(std::weak_ptr<ChangePasswordRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(ChangePasswordRouter)

    [[nodiscard]] std::shared_ptr<ChangePasswordRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<ChangePasswordRouterDataDestination> m_dataDestination;
};
