#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

class UIViewController;
class Storyboard;

// The three storyboards of the bundle: screens are made by identifier from
// the storyboard that holds them (see StoryboardRegistry).
class Storyboards
{
public:
    enum Value { main, authentication, orders };

    constexpr Storyboards(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static std::optional<Storyboards> fromRawValue(const QString &rawValue);

    // The storyboard of that name, opened anew on every call.
    [[nodiscard]] Storyboard instance() const;
    // The storyboard's initial screen ("Main": an empty AppNavigationController
    // that the launch fills with the splash); nullptr for the others.
    [[nodiscard]] UIViewController *initialViewController() const;
    // A new screen for identifier, or nullptr when this storyboard has none.
    [[nodiscard]] UIViewController *viewControllerWithIdentifier(const QString &identifier) const;

private:
    Value m_value;
};

inline size_t qHash(Storyboards value, size_t seed = 0)
{
    return qHash(int(Storyboards::Value(value)), seed);
}

// An opened storyboard.
class Storyboard
{
public:
    explicit Storyboard(const QString &name) : m_name(name) {}
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] UIViewController *instantiateInitialViewController() const;
    [[nodiscard]] UIViewController *instantiateViewController(const QString &identifier) const;

private:
    QString m_name;
};
