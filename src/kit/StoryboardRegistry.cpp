/*
 * Keeps a process-wide table from identifier to creator. Static registrations fill it, and
 * storyboards read it when they make screens.
 */
#include "kit/StoryboardRegistry.h"

#include "platform/ui/UIViewController.h"

#include <QHash>

namespace {

QHash<QString, StoryboardRegistry::Creator> &creators()
{
    // A function-local static is built on first use, so registrations that run during static
    // initialisation in other files find the table already there.
    static QHash<QString, StoryboardRegistry::Creator> table;
    return table;
}

} // namespace

void StoryboardRegistry::registerCreator(const QString &identifier, Creator creator)
{
    creators().insert(identifier, std::move(creator));
}

void StoryboardRegistry::unregisterCreator(const QString &identifier)
{
    creators().remove(identifier);
}

UIViewController *StoryboardRegistry::instantiate(const QString &identifier)
{
    const auto it = creators().constFind(identifier);
    // An empty creator gives nullptr instead of being called.
    if (it == creators().constEnd() || !*it)
        return nullptr;
    return (*it)();
}

bool StoryboardRegistry::isRegistered(const QString &identifier)
{
    return creators().contains(identifier);
}
