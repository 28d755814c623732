#pragma once

#include "network/SentChanges.h"
#include "platform/http/HttpError.h"

#include <QString>

// The answer envelope's keys and the failure texts.
struct NetworkRequestConstants
{
    [[nodiscard]] QString Status() const { return QStringLiteral("status"); }
    [[nodiscard]] QString Success() const { return QStringLiteral("success"); }
    [[nodiscard]] QString Data() const { return QStringLiteral("data"); }
    [[nodiscard]] QString Error() const { return QStringLiteral("error"); }
    [[nodiscard]] QString Code() const { return QStringLiteral("code"); }
    [[nodiscard]] QString NoDataMSG() const { return QStringLiteral("No Data"); }
    // Localised at each read.
    [[nodiscard]] QString WrongMSG() const;
    [[nodiscard]] QString NotInternetConnectionMSG() const;
    // A value that cannot stand in an address; tracking numbers are the
    // only values that travel there.
    [[nodiscard]] QString InvalidPathValueMSG() const;
    // A server that could not be reached, and one that did not answer in time.
    [[nodiscard]] QString ServerUnreachableMSG() const;
    [[nodiscard]] QString TimedOutMSG() const;
    // What a person is told of a request that failed with no words of the
    // server's: the one place that words each kind of failure, for every
    // screen (the API's, the map's geocoder and place search).
    [[nodiscard]] QString FailureMSG(HttpError::Fault fault) const;
    // What a person is told of a change that went out and got no whole
    // answer: it may have been saved, and how to see whether it was (the
    // password to try first; signing in, for a step of signing up).
    [[nodiscard]] QString MayBeSavedMSG(SentChanges::Kind kind) const;

    // A status by which the server answers about the request itself (4xx),
    // as against one that says it failed (5xx) or asks to try again later
    // (408, 429).
    [[nodiscard]] static bool isVerdictStatus(int statusCode)
    {
        return statusCode >= 400 && statusCode < 500 && statusCode != 408 && statusCode != 429;
    }
};

// The server's code for an expired access.
inline constexpr int accessTokenExpiredCodeConstant = 1005;
