#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "network/HttpMethod.h"
#include "network/ParameterEncoding.h"
#include "network/SentChanges.h"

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

    // What the request changes on the server that the person needs to know
    // of when its answer does not come whole, or a sign-out cuts it off: it
    // may have been saved (NetworkService, SentChanges). None for what only
    // asks (a GET), what the app sends on its own (dispensable), and what
    // can be done again to the same end (sign-in, a code sent again); a
    // change otherwise. An endpoint that changes the password, or takes a
    // step of signing up, says so.
    [[nodiscard]] virtual std::optional<SentChanges::Kind> change() const
    {
        const HttpMethod method = apiMethodType();
        if (method == HttpMethod::GET || method == HttpMethod::HEAD || method == HttpMethod::OPTIONS || isDispensable())
            return std::nullopt;
        return SentChanges::Kind::Change;
    }
};
