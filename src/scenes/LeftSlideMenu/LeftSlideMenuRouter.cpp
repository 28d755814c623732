#include "scenes/LeftSlideMenu/LeftSlideMenuRouter.h"

#include "scenes/LeftSlideMenu/LeftSlideMenuViewController.h"

LeftSlideMenuRouter::LeftSlideMenuRouter(LeftSlideMenuViewController *viewController,
                                         std::weak_ptr<LeftSlideMenuRouterDataSource> dataSource,
                                         std::weak_ptr<LeftSlideMenuRouterDataDestination> dataDestination)
    : m_viewController(viewController),
      m_dataSource(std::move(dataSource)),
      m_dataDestination(std::move(dataDestination))
{
}
