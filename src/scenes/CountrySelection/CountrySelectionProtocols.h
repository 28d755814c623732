#pragma once

#include "scenes/CountrySelection/CountrySelectionHandOver.h"

// The picker's scene roles. Its behaviour lives in the screen, so none of
// them carries an operation; they keep the scene's shape like every other.
class CountrySelectionViewControllerInput
{
public:
    virtual ~CountrySelectionViewControllerInput() = default;
};
using CountrySelectionPresenterOutput = CountrySelectionViewControllerInput;

class CountrySelectionViewControllerOutput
{
public:
    virtual ~CountrySelectionViewControllerOutput() = default;
};
using CountrySelectionInteractorInput = CountrySelectionViewControllerOutput;

class CountrySelectionInteractorOutput
{
public:
    virtual ~CountrySelectionInteractorOutput() = default;
};
using CountrySelectionPresenterInput = CountrySelectionInteractorOutput;

class CountrySelectionDataSource
{
public:
    virtual ~CountrySelectionDataSource() = default;
};
using CountrySelectionRouterDataSource = CountrySelectionDataSource;

// Nothing is handed into the picker but its delegate (CountrySelectionHandOver.h).
using CountrySelectionDataDestination = CountrySelectionRouterDataDestination;

class CountrySelectionRouterInput
{
public:
    virtual ~CountrySelectionRouterInput() = default;
};
