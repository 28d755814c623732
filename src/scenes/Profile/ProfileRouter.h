#pragma once

#include "scenes/Profile/ProfileHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class ProfileRouter
{
public:
    explicit ProfileRouter(std::weak_ptr<ProfileRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(ProfileRouter)

    [[nodiscard]] std::shared_ptr<ProfileRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<ProfileRouterDataDestination> m_dataDestination;
};
