#pragma once

#include "platform/foundation/PlatformError.h"
#include "platform/http/HttpError.h"

#include <QString>

// The failures of the geocoding and places clients: PlatformError values of
// one domain whose code tells a service that could not be reached (say "no
// connection", try again later) from one that refused or garbled its answer.
// Their messages are for the log; a person is told fault() in the app's words.
class GeoServiceError
{
public:
    enum Code : int {
        // No answer: no connection, host not found, connection refused or
        // dropped.
        TransportFailure = 1,
        // The service answered with an HTTP error status, with something
        // that is not its answer format, or with a redirect that may not be
        // followed.
        ServiceRefusal = 2,
        // Nothing was sent: an invalid coordinate, place identifier or
        // service address.
        InvalidRequest = 3,
        // No whole answer in time.
        TimedOut = 4,
    };

    [[nodiscard]] static QString domain();
    [[nodiscard]] static PlatformError make(Code code, const QString &message);
    // The service was not reached or did not answer in time.
    [[nodiscard]] static bool isTransportFailure(const PlatformError &error);
    // What went wrong, as a person is told it; an error of another domain
    // is neither the network's nor the service's.
    [[nodiscard]] static HttpError::Fault fault(const PlatformError &error);
};
