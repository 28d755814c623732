#pragma once

#include <QString>

class UIViewController;

// Helpers on the application object: the top-most screen, the version texts
// and the web-cache reset.
class UIApplicationHelpers
{
public:
    // The screen the user sees, starting from base. The default base is the
    // key window's root screen; nullptr without a key window.
    [[nodiscard]] static UIViewController *topViewController();
    [[nodiscard]] static UIViewController *topViewController(UIViewController *base);

    // "CFBundleShortVersionString" / "CFBundleVersion" of the Info
    // dictionary; "" when missing or not a text.
    [[nodiscard]] static QString applicationVersion();
    [[nodiscard]] static QString applicationBuild();

    // Empties the shared web cache and turns it off for the rest of the
    // process, then deletes every cookie, the web pages' included.
    static void clearWebCache();
};
