/*
 * Maps each screen case to its class-name string and to the storyboard that holds it. allCases()
 * drives the reverse lookup by walking the enum's integer range, so the enum has to stay
 * contiguous, with splash first and profile last.
 */
#include "kit/StoryboardIdentifier.h"

QString StoryboardIdentifier::rawValue() const
{
    switch (m_value) {
    case splash: return QStringLiteral("SplashViewController");
    case signIn: return QStringLiteral("SignInViewController");
    case trackingOrderTimeline: return QStringLiteral("TrackingOrderTimelineViewController");
    case scheduleLocationSelection: return QStringLiteral("ScheduleLocationSelectionViewController");
    case inboxList: return QStringLiteral("MVInboxListViewController");
    case slideMenu: return QStringLiteral("LeftSlideMenuViewController");
    case remotePage: return QStringLiteral("RemotePageViewController");
    case numberVerification: return QStringLiteral("MobileNumberVerificationViewController");
    case countrySelection: return QStringLiteral("CountrySelectionViewController");
    case passwordReset: return QStringLiteral("PasswordResetViewController");
    case changePassword: return QStringLiteral("ChangePasswordViewController");
    case signUp: return QStringLiteral("SignUpViewController");
    case scheduleInfo: return QStringLiteral("ScheduleInformationViewController");
    case googlePlaceSearch: return QStringLiteral("GooglePlaceSearchViewController");
    case scheduleOrderDetail: return QStringLiteral("ScheduleOrderDetailViewController");
    case profile: return QStringLiteral("ProfileViewController");
    }
    // Reached only by a value outside the enum.
    return {};
}

QList<StoryboardIdentifier> StoryboardIdentifier::allCases()
{
    QList<StoryboardIdentifier> all;
    // A case added after profile needs this bound moved; otherwise it is left out of both
    // allCases() and fromRawValue().
    for (int i = splash; i <= profile; ++i)
        all.append(StoryboardIdentifier(Value(i)));
    return all;
}

std::optional<StoryboardIdentifier> StoryboardIdentifier::fromRawValue(const QString &rawValue)
{
    // Each call builds the full list and compares names exactly and case-sensitively:
    // "SignInViewController" gives signIn, while "signinviewcontroller" gives nullopt.
    for (const StoryboardIdentifier id : allCases()) {
        if (id.rawValue() == rawValue)
            return id;
    }
    return std::nullopt;
}

Storyboards StoryboardIdentifier::storyboard() const
{
    // Four screens live in Main, six in Authentication and six in Orders.
    switch (m_value) {
    case splash:
    case slideMenu:
    case remotePage:
    case profile:
        return Storyboards::main;
    case signIn:
    case numberVerification:
    case countrySelection:
    case passwordReset:
    case changePassword:
    case signUp:
        return Storyboards::authentication;
    case trackingOrderTimeline:
    case scheduleLocationSelection:
    case inboxList:
    case scheduleInfo:
    case googlePlaceSearch:
    case scheduleOrderDetail:
        return Storyboards::orders;
    }
    // Fallback for a value outside the enum.
    return Storyboards::main;
}
