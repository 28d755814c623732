/*
 * Holds one process-wide handler in a function-local static that setHandler replaces;
 * sessionExpired runs it or logs a warning.
 */
#include "network/SessionExpiryHandler.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

namespace {
SessionExpiryHandler::Handler &installed()
{
    static SessionExpiryHandler::Handler handler;
    return handler;
}
} // namespace

void SessionExpiryHandler::setHandler(Handler handler)
{
    installed() = std::move(handler);
}

bool SessionExpiryHandler::hasHandler()
{
    return static_cast<bool>(installed());
}

void SessionExpiryHandler::sessionExpired()
{
    // A copy is called, so a handler that installs another one does not destroy the function while
    // it runs.
    if (const Handler handler = installed()) {
        handler();
        return;
    }
    qCWarning(lcNetwork) << "access expired; no session-expiry handler installed";
}
