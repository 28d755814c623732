#pragma once

#include "scenes/LeftSlideMenu/LeftSlideMenuHandOver.h"

// The scene's roles: the side menu keeps all its behaviour in its view
// controller, so these declare nothing. Where two roles carry the same
// operations they are one class under two names.

class LeftSlideMenuPresenterOutput
{
public:
    virtual ~LeftSlideMenuPresenterOutput() = default;
};
using LeftSlideMenuViewControllerInput = LeftSlideMenuPresenterOutput;

class LeftSlideMenuViewControllerOutput
{
public:
    virtual ~LeftSlideMenuViewControllerOutput() = default;
};
using LeftSlideMenuInteractorInput = LeftSlideMenuViewControllerOutput;

class LeftSlideMenuInteractorOutput
{
public:
    virtual ~LeftSlideMenuInteractorOutput() = default;
};
using LeftSlideMenuPresenterInput = LeftSlideMenuInteractorOutput;

class LeftSlideMenuRouterDataSource
{
public:
    virtual ~LeftSlideMenuRouterDataSource() = default;
};
using LeftSlideMenuDataSource = LeftSlideMenuRouterDataSource;

// Nothing is handed into this scene but its main screen (LeftSlideMenuHandOver.h).
using LeftSlideMenuDataDestination = LeftSlideMenuRouterDataDestination;

class LeftSlideMenuRouterInput
{
public:
    virtual ~LeftSlideMenuRouterInput() = default;
};
