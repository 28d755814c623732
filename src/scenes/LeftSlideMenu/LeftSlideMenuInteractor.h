/*
 * Declares the side menu's interactor, which takes on three empty roles under one object so the
 * router can use it as both its data source and its data destination.
 */
#pragma once

#include <memory>

#include <QtGlobal>

#include "scenes/LeftSlideMenu/LeftSlideMenuProtocols.h"

// Carries no behaviour: the menu's logic lives in its view controller.
class LeftSlideMenuInteractor final : public LeftSlideMenuInteractorInput,
                                      public LeftSlideMenuRouterDataSource,
                                      public LeftSlideMenuRouterDataDestination
{
public:
    LeftSlideMenuInteractor() = default;
    Q_DISABLE_COPY_MOVE(LeftSlideMenuInteractor)

    [[nodiscard]] std::shared_ptr<LeftSlideMenuInteractorOutput> output() const { return m_output; }
    void setOutput(std::shared_ptr<LeftSlideMenuInteractorOutput> output) { m_output = std::move(output); }

private:
    // Owning pointer: once configure returns, this is the only reference that keeps the presenter
    // alive.
    std::shared_ptr<LeftSlideMenuInteractorOutput> m_output;
};
