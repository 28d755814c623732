#pragma once

#include "scenes/MobileNumberVerification/MobileNumberVerificationHandOver.h"

#include <QtGlobal>

#include <memory>

// The scene's router: its data destination (the interactor) is there
// whenever the router is.
class MobileNumberVerificationRouter
{
public:
    explicit MobileNumberVerificationRouter(std::weak_ptr<MobileNumberVerificationRouterDataDestination> dataDestination)
        : m_dataDestination(std::move(dataDestination))
    {
    }
    Q_DISABLE_COPY_MOVE(MobileNumberVerificationRouter)

    [[nodiscard]] std::shared_ptr<MobileNumberVerificationRouterDataDestination> dataDestination() const
    {
        return m_dataDestination.lock();
    }

private:
    std::weak_ptr<MobileNumberVerificationRouterDataDestination> m_dataDestination;
};
