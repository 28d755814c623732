#pragma once

#include "kit/LeftMenu.h"

// Switches the container's main screen to an item, or asks to sign out.
class LeftMenuProtocol
{
public:
    virtual ~LeftMenuProtocol() = default;
    virtual void changeViewController(LeftMenu menu) = 0;
};
