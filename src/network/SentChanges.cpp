/*
 * Keeps one process-wide table of in-flight changes, guarded by a mutex and keyed by increasing
 * ids. Each entry records its session, its kind and whether it has left. mark adds an entry and
 * stamps its id on the request; sending and refused flip the left flag through that id; forget
 * drops the entry. fateOf folds one session's entries into the most serious Fate.
 */
#include "network/SentChanges.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

#include "platform/http/HttpRequest.h"

namespace {

struct Change
{
    UserSession::Generation session = 0;
    SentChanges::Kind kind = SentChanges::Kind::Change;
    bool left = false; // on the wire, or its answer on the way
};

struct Changes
{
    QMutex lock;
    QHash<SentChanges::Id, Change> byId;
    // Starts at 1 and only grows, so an id is not handed out twice within a run.
    SentChanges::Id next = 1;
};

Changes &changes()
{
    static Changes all;
    return all;
}

void setLeft(const HttpRequest &request, bool left)
{
    const QVariant id = request.userInfo(SentChanges::key);
    // Unmarked requests carry no id and are ignored, as is an id already forgotten.
    if (!id.isValid())
        return;
    Changes &all = changes();
    QMutexLocker locker(&all.lock);
    const auto found = all.byId.find(id.value<SentChanges::Id>());
    if (found != all.byId.end())
        found->left = left;
}

} // namespace

SentChanges::Id SentChanges::mark(HttpRequest &request, UserSession::Generation session, Kind kind)
{
    Changes &all = changes();
    QMutexLocker locker(&all.lock);
    const Id id = all.next++;
    all.byId.insert(id, Change{session, kind, false});
    request.setUserInfo(key, QVariant::fromValue(id));
    return id;
}

void SentChanges::sending(const HttpRequest &request)
{
    setLeft(request, true);
}

void SentChanges::refused(const HttpRequest &request)
{
    setLeft(request, false);
}

void SentChanges::forget(Id id)
{
    Changes &all = changes();
    QMutexLocker locker(&all.lock);
    all.byId.remove(id);
}

SentChanges::Fate SentChanges::fateOf(UserSession::Generation session)
{
    Changes &all = changes();
    QMutexLocker locker(&all.lock);
    Fate fate = Fate::None;
    for (const Change &change : std::as_const(all.byId)) {
        if (change.session != session)
            continue;
        Fate of = Fate::NotSaved;
        if (change.left)
            of = change.kind == Kind::PasswordChange ? Fate::PasswordMayBeChanged : Fate::MayBeSaved;
        // max follows the enum's declared order: entries NotSaved and MayBeSaved give MayBeSaved.
        fate = std::max(fate, of);
    }
    return fate;
}
