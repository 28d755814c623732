/*
 * The picker's router is owned by its screen through a unique pointer, and refers back to that
 * screen by QPointer and to the interactor by weak pointers, so it owns neither.
 */
#pragma once

#include "scenes/CountrySelection/CountrySelectionProtocols.h"

#include <QPointer>

#include <memory>

class CountrySelectionViewController;

// The picker leads nowhere; its router only keeps the scene's shape.
class CountrySelectionRouter final : public CountrySelectionRouterInput
{
public:
    CountrySelectionRouter(CountrySelectionViewController *viewController,
                           std::weak_ptr<CountrySelectionRouterDataSource> dataSource,
                           std::weak_ptr<CountrySelectionRouterDataDestination> dataDestination);
    Q_DISABLE_COPY_MOVE(CountrySelectionRouter)

    [[nodiscard]] CountrySelectionViewController *viewController() const { return m_viewController; }
    [[nodiscard]] std::shared_ptr<CountrySelectionRouterDataDestination> dataDestination() const
    {
        // Empty once the interactor is gone; newScreen keeps only get() of this, a raw pointer
        // that stays valid while the screen's shared pointer holds the interactor.
        return m_dataDestination.lock();
    }

    // Segues carry nothing out of the picker.
    void passDataToNextScene(const QString &segueIdentifier);

private:
    QPointer<CountrySelectionViewController> m_viewController;
    std::weak_ptr<CountrySelectionRouterDataSource> m_dataSource;
    std::weak_ptr<CountrySelectionRouterDataDestination> m_dataDestination;
};
