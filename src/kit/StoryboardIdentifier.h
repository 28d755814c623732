#pragma once

#include "kit/Storyboards.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The sixteen screens; the raw value is the storyboard identifier and the
// class name of the screen.
class StoryboardIdentifier
{
public:
    enum Value {
        splash,
        signIn,
        trackingOrderTimeline,
        scheduleLocationSelection,
        inboxList,
        slideMenu,
        remotePage,
        numberVerification,
        countrySelection,
        passwordReset,
        changePassword,
        signUp,
        scheduleInfo,
        googlePlaceSearch,
        scheduleOrderDetail,
        profile,
    };

    constexpr StoryboardIdentifier(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    [[nodiscard]] QString rawValue() const;
    [[nodiscard]] static std::optional<StoryboardIdentifier> fromRawValue(const QString &rawValue);
    // The storyboard that holds the screen.
    [[nodiscard]] Storyboards storyboard() const;
    // Every case, in declaration order.
    [[nodiscard]] static QList<StoryboardIdentifier> allCases();

private:
    Value m_value;
};

inline size_t qHash(StoryboardIdentifier value, size_t seed = 0)
{
    return qHash(int(StoryboardIdentifier::Value(value)), seed);
}
