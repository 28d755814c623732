#pragma once

class UIWindow;

// The application's delegate: owns the one window.
class UIApplicationDelegate
{
public:
    virtual ~UIApplicationDelegate() = default;
    // The application's window, or nullptr.
    [[nodiscard]] virtual UIWindow *window() const = 0;
};
