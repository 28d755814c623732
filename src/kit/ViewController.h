#pragma once

#include "kit/StoryboardIdentifier.h"

#include <source_location>

class UIViewController;
class SplashViewController;
class SignInViewController;
class TrackingOrderTimelineViewController;
class ScheduleLocationSelectionViewController;
class MVInboxListViewController;
class LeftSlideMenuViewController;
class RemotePageViewController;
class MobileNumberVerificationViewController;
class CountrySelectionViewController;
class PasswordResetViewController;
class ChangePasswordViewController;
class SignUpViewController;
class ScheduleInformationViewController;
class GooglePlaceSearchViewController;
class ScheduleOrderDetailViewController;
class ProfileViewController;

// The screen factory: one typed factory per screen, each returning a new,
// not yet shown screen that the caller owns. Each factory is defined in its
// screen's folder, next to the registration of the screen's creator. Other
// scenes make a screen through its hand-over header instead
// (<Scene>::newScreen() in scenes/<Scene>/<Scene>HandOver.h), which also gives
// them where to hand it its data.
//
// A screen that its storyboard cannot make as the requested class stops the
// program with "<identifier> not set properly" and a failure status.
struct ViewController
{
    static SplashViewController *splashViewController();
    static SignInViewController *signInViewController();
    static TrackingOrderTimelineViewController *trackingOrderTimelineViewController();
    static ScheduleLocationSelectionViewController *scheduleLocationViewController();
    static MVInboxListViewController *inboxListViewController();
    static LeftSlideMenuViewController *slideMenuViewController();
    static RemotePageViewController *remotePageViewController();
    static MobileNumberVerificationViewController *numberVerificationViewController();
    static CountrySelectionViewController *countrySelectionViewController();
    static PasswordResetViewController *passwordResetViewController();
    static ChangePasswordViewController *changePasswordViewController();
    static SignUpViewController *signUpViewController();
    static ScheduleInformationViewController *scheduleInfoViewController();
    static GooglePlaceSearchViewController *googlePlaceSearchViewController();
    static ScheduleOrderDetailViewController *scheduleOrderDetailViewController();
    static ProfileViewController *profileViewController();

    template<typename T>
    static T *initialise(StoryboardIdentifier identifier,
                         std::source_location location = std::source_location::current())
    {
        UIViewController *vc = instantiate(identifier);
        if (T *typed = dynamic_cast<T *>(vc))
            return typed;
        notSetProperly(identifier, vc, location);
    }

    // The storyboard's screen for identifier, untyped (nullptr when missing).
    [[nodiscard]] static UIViewController *instantiate(StoryboardIdentifier identifier);
    // Reports "<identifier> not set properly" and ends the process with a
    // failure status.
    [[noreturn]] static void notSetProperly(StoryboardIdentifier identifier, UIViewController *made,
                                            const std::source_location &location);
};
