/*
 * Names the three storyboards and makes screens through them. A storyboard only hands out screens
 * whose identifier belongs to it, and the screens themselves come from StoryboardRegistry.
 */
#include "kit/Storyboards.h"

#include "kit/AppNavigationController.h"
#include "kit/StoryboardIdentifier.h"
#include "kit/StoryboardRegistry.h"

QString Storyboards::rawValue() const
{
    switch (m_value) {
    case main: return QStringLiteral("Main");
    case authentication: return QStringLiteral("Authentication");
    case orders: return QStringLiteral("Orders");
    }
    return {};
}

std::optional<Storyboards> Storyboards::fromRawValue(const QString &rawValue)
{
    // Exact, case-sensitive match: "Main" gives main, while "main" gives nullopt.
    for (Value v : {main, authentication, orders}) {
        if (Storyboards(v).rawValue() == rawValue)
            return Storyboards(v);
    }
    return std::nullopt;
}

Storyboard Storyboards::instance() const
{
    // Returns a new Storyboard value that holds only the name; nothing is cached.
    return Storyboard(rawValue());
}

UIViewController *Storyboards::initialViewController() const
{
    return instance().instantiateInitialViewController();
}

UIViewController *Storyboards::viewControllerWithIdentifier(const QString &identifier) const
{
    return instance().instantiateViewController(identifier);
}

UIViewController *Storyboard::instantiateInitialViewController() const
{
    if (m_name == Storyboards(Storyboards::main).rawValue())
        return new AppNavigationController();
    return nullptr;
}

UIViewController *Storyboard::instantiateViewController(const QString &identifier) const
{
    const auto id = StoryboardIdentifier::fromRawValue(identifier);
    // Example: "SignInViewController" asked of Orders gives nullptr, while asked of Authentication
    // it goes to the registry; an unknown name gives nullptr.
    if (!id || id->storyboard().rawValue() != m_name)
        return nullptr;
    return StoryboardRegistry::instantiate(identifier);
}
