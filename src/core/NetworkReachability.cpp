#include "core/NetworkReachability.h"

#include "platform/foundation/Reachability.h"

bool isConnectedToInternet()
{
    return Reachability::currentStatus() != Reachability::Status::NotReachable;
}
