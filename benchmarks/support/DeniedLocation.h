#pragma once

#include "platform/foundation/LocationProvider.h"

// A location source the user said no to: the start-up goes on without a
// position, as on a desktop that offers none, and asks nothing of the system.
class DeniedLocation final : public LocationProvider
{
public:
    AuthorizationStatus authorizationStatus() const override { return AuthorizationStatus::Denied; }
    bool locationServicesEnabled() const override { return true; }
    void requestWhenInUseAuthorization() override {}
    void setDesiredAccuracyBest() override {}
    void startUpdatingLocation() override {}
    void stopUpdatingLocation() override {}
};
