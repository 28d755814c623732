#pragma once

#include "platform/foundation/PlatformError.h"

#include <QString>

// The failures of the geocoding and places clients: PlatformError values of
// one domain whose code tells a service that could not be reached (say "no
// connection", try again later) from one that refused or garbled its answer.
class GeoServiceError
{
public:
    enum Code : int {
        // No answer: no connection, host not found, connection refused or
        // dropped, timed out.
        TransportFailure = 1,
        // The service answered with an HTTP error status, or with something
        // that is not its answer format.
        ServiceRefusal = 2,
        // Nothing was sent: an invalid coordinate, place identifier or
        // service address.
        InvalidRequest = 3,
    };

    [[nodiscard]] static QString domain();
    [[nodiscard]] static PlatformError make(Code code, const QString &message);
    [[nodiscard]] static bool isTransportFailure(const PlatformError &error);
};
