#pragma once

#include <QString>

#include <functional>

class UIViewController;

// What the storyboards can make: each screen's folder registers a creator for
// its identifier (ZUVEL_REGISTER_SCREEN in the .cpp that defines its
// factory, so linking the factory links the registration).
class StoryboardRegistry
{
public:
    using Creator = std::function<UIViewController *()>;

    // Replaces an earlier creator of the same identifier.
    static void registerCreator(const QString &identifier, Creator creator);
    static void unregisterCreator(const QString &identifier);
    // A new screen with awakeFromNib() already run, or nullptr when nothing
    // is registered under identifier.
    [[nodiscard]] static UIViewController *instantiate(const QString &identifier);
    [[nodiscard]] static bool isRegistered(const QString &identifier);

    // Makes T and runs its awakeFromNib().
    template<typename T>
    static UIViewController *create()
    {
        auto *vc = new T();
        vc->awakeFromNib();
        return vc;
    }
};

// Registers T under identifier at start-up.
struct StoryboardRegistration
{
    StoryboardRegistration(const QString &identifier, StoryboardRegistry::Creator creator)
    {
        StoryboardRegistry::registerCreator(identifier, std::move(creator));
    }
};

#define ZUVEL_REGISTER_SCREEN(Identifier, Class)                                                     \
    namespace {                                                                                      \
    const StoryboardRegistration zuvelScreenRegistration_##Class(                                    \
        StoryboardIdentifier(Identifier).rawValue(), &StoryboardRegistry::create<Class>);           \
    }
