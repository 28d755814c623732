#pragma once

#include "scenes/LeftSlideMenu/LeftSlideMenuHandOver.h"

// The scene's protocols: the side menu keeps all its behaviour in its view
// controller, so these declare nothing.

class LeftSlideMenuViewControllerInput
{
public:
    virtual ~LeftSlideMenuViewControllerInput() = default;
};

class LeftSlideMenuViewControllerOutput
{
public:
    virtual ~LeftSlideMenuViewControllerOutput() = default;
};

class LeftSlideMenuInteractorInput
{
public:
    virtual ~LeftSlideMenuInteractorInput() = default;
};

class LeftSlideMenuInteractorOutput
{
public:
    virtual ~LeftSlideMenuInteractorOutput() = default;
};

class LeftSlideMenuDataSource
{
public:
    virtual ~LeftSlideMenuDataSource() = default;
};

class LeftSlideMenuDataDestination
{
public:
    virtual ~LeftSlideMenuDataDestination() = default;
};

class LeftSlideMenuPresenterInput
{
public:
    virtual ~LeftSlideMenuPresenterInput() = default;
};

class LeftSlideMenuPresenterOutput
{
public:
    virtual ~LeftSlideMenuPresenterOutput() = default;
};

class LeftSlideMenuRouterInput
{
public:
    virtual ~LeftSlideMenuRouterInput() = default;
};

class LeftSlideMenuRouterDataSource
{
public:
    virtual ~LeftSlideMenuRouterDataSource() = default;
};

