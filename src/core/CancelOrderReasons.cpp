/*
 * Keeps cancel reasons in one static table tagged with the session generation it was filled under.
 * Each public call reaches the table through currentReasons, which empties it once the generation
 * changes.
 */
#include "core/CancelOrderReasons.h"

#include "core/UserSession.h"

#include <QHash>

namespace {

// Starts at generation 0, so the first call under another generation clears the table while it is
// still empty.
struct Kept
{
    UserSession::Generation session = 0;
    QHash<QString, QString> reasons;
};

// The reasons of the current session; those of an ended one are dropped
// on the first use after it.
QHash<QString, QString> &currentReasons()
{
    static Kept kept;
    const UserSession::Generation session = UserSession::shared().generation();
    if (kept.session != session) {
        kept.reasons.clear();
        kept.session = session;
    }
    return kept.reasons;
}

} // namespace

QString CancelOrderReasons::reason(const QString &trackingNumber)
{
    return currentReasons().value(trackingNumber);
}

void CancelOrderReasons::keep(const QString &trackingNumber, const QString &reason)
{
    if (trackingNumber.isEmpty())
        return;
    // A reason made only of spaces counts as blank; a reason that is kept is stored untrimmed.
    if (reason.trimmed().isEmpty())
        currentReasons().remove(trackingNumber);
    else
        currentReasons().insert(trackingNumber, reason);
}

void CancelOrderReasons::forget(const QString &trackingNumber)
{
    currentReasons().remove(trackingNumber);
}

void CancelOrderReasons::forgetAll()
{
    currentReasons().clear();
}
