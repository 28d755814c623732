#pragma once

#include "scenes/PasswordReset/PasswordResetHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class PasswordResetRouter
{
public:
    explicit PasswordResetRouter(std::weak_ptr<PasswordResetRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(PasswordResetRouter)

    [[nodiscard]] std::shared_ptr<PasswordResetRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<PasswordResetRouterDataDestination> m_dataDestination;
};
