/*
 * Keeps the screen and the scene's weak data roles; passing data onward does nothing, as no segue
 * leaves the picker.
 */
#include "scenes/CountrySelection/CountrySelectionRouter.h"

#include "scenes/CountrySelection/CountrySelectionViewController.h"

// In a configured scene both weak pointers refer to the same interactor.
CountrySelectionRouter::CountrySelectionRouter(CountrySelectionViewController *viewController,
                                               std::weak_ptr<CountrySelectionRouterDataSource> dataSource,
                                               std::weak_ptr<CountrySelectionRouterDataDestination> dataDestination)
    : m_viewController(viewController)
    , m_dataSource(std::move(dataSource))
    , m_dataDestination(std::move(dataDestination))
{
}

void CountrySelectionRouter::passDataToNextScene(const QString &segueIdentifier)
{
    Q_UNUSED(segueIdentifier)
}
