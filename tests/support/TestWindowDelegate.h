/*
 * Owns one window and registers itself as the shared UIApplication's delegate for its lifetime;
 * show() makes that window key and visible.
 */
#pragma once

#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"

#include <memory>

// An application delegate with one visible key window, as the app has.
class TestWindowDelegate : public UIApplicationDelegate
{
public:
    TestWindowDelegate()
        : m_window(std::make_unique<UIWindow>())
    {
        UIApplication::shared()->setDelegate(this);
    }
    ~TestWindowDelegate() override
    {
        // Clears only its own registration, leaving in place any delegate set since.
        if (UIApplication::shared()->delegate() == this)
            UIApplication::shared()->setDelegate(nullptr);
    }
    UIWindow *window() const override { return m_window.get(); }
    void show() { m_window->makeKeyAndVisible(); }

private:
    std::unique_ptr<UIWindow> m_window;
};
