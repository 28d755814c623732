#pragma once

#include <functional>

// Whether the device has a network path, on QNetworkInformation where a
// backend exists; without one the network counts as reachable.
class Reachability
{
public:
    enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };

    [[nodiscard]] static Status currentStatus();

    // Tests replace the source of the status; an empty function restores it.
    static void setStatusProvider(std::function<Status()> provider);
};
