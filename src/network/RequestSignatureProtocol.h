#pragma once

#include <QString>
#include <QStringList>

#include "network/HttpMethod.h"
#include "network/ParameterEncoding.h"

// One endpoint of the API: its name, where it lives below the base address,
// its method and how its parameters travel. The address is the base address,
// then apiModule (ending in "/"), then apiMethod (may be empty).
class RequestSignatureProtocol
{
public:
    virtual ~RequestSignatureProtocol() = default;
    [[nodiscard]] virtual QString friendlyName() const = 0;
    [[nodiscard]] virtual QString apiModule() const = 0;
    [[nodiscard]] virtual QString apiMethod() const = 0;
    [[nodiscard]] virtual HttpMethod apiMethodType() const = 0;
    [[nodiscard]] virtual ParameterEncoding encoding() const = 0;

    // The values this endpoint writes into its address, each as one path
    // segment (PathSegment::encoded). NetworkService sends nothing when one
    // of them cannot be a segment (PathSegment::isUsable).
    [[nodiscard]] virtual QStringList pathValues() const { return {}; }

    // Sent by the app on its own, with an answer the app goes on without
    // (the update check counts as no update, the device and its push token
    // are registered at a later start): it is never a change the person
    // made, and it is given up at NetworkService::dispensableAnswerDeadline()
    // unless its answer is heard late (below).
    [[nodiscard]] virtual bool isDispensable() const { return false; }

    // A dispensable request whose answer still counts after nobody waits
    // for it any more: whoever waits bounds the wait itself (the start, by
    // dispensableAnswerDeadline() for all of its own together), and the
    // request goes on under the API's usual time-outs, so that a late
    // answer (a mandatory update, the device's id) is acted on when it comes.
    [[nodiscard]] virtual bool isHeardLate() const { return false; }

    // Changes the password the person signs in with: cut off by a sign-out
    // on its way, the new one may be the one in force.
    [[nodiscard]] virtual bool changesPassword() const { return false; }
};
