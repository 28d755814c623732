#include "core/NetworkReachability.h"

#include "core/Zuvel_Keys.h"
#include "platform/foundation/Reachability.h"

#include <QUrl>

bool isConnectedToInternet()
{
    // The base address is fixed once read.
    static const QString apiHost = QUrl(mvApiBaseUrl()).host();
    return Reachability::currentStatus(apiHost) != Reachability::Status::NotReachable;
}
