#pragma once

// The page screen as the side menu opens it, for the web view benchmarks:
// the app's stores in a folder of their own, the keychain in memory, the API
// at the benchmark's server, and the application's window, of a phone's
// size, with a navigation stack the screen is pushed on and popped from.
// Made, it is the application's delegate; destroyed, it steps down.

#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "kit/AppNavigationController.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/KeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "platform/webview/UIWebView.h"
#include "scenes/RemotePage/RemotePageHandOver.h"
#include "scenes/RemotePage/RemotePageViewController.h"
#include "support/SpinUntil.h"

#include <QPointer>
#include <QTemporaryDir>

#include <memory>

class PageScreenApp final : public UIApplicationDelegate
{
public:
    explicit PageScreenApp(const QString &apiBaseUrl)
    {
        DocumentsFolder::setOverridePath(m_documents.path());
        Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
        Zuvel_Keys::setApiBaseUrlForTesting(apiBaseUrl);
        UIApplication::shared()->setDelegate(this);
        m_window->resize(375, 667);
        m_window->makeKeyAndVisible();
        m_navigation = new AppNavigationController(new UIViewController);
        m_window->setRootViewController(m_navigation);
    }
    ~PageScreenApp() override
    {
        ActivityIndicator::shared().reset();
        UIApplication::shared()->setDelegate(nullptr);
    }
    Q_DISABLE_COPY_MOVE(PageScreenApp)

    [[nodiscard]] UIWindow *window() const override { return m_window.get(); }

    // The screen of the "about" page pushed; null when its page is not
    // shown within limitMs.
    QPointer<RemotePageViewController> openPage(int limitMs)
    {
        QPointer<RemotePageViewController> page =
            qobject_cast<RemotePageViewController *>(RemotePage::newScreen(RemoteStaticPage::about, nullptr));
        m_navigation->pushViewController(page, false);
        if (!spinUntil([&] { return page && !page->holdsLoader() && !page->aboutWebView()->isLoading(); }, limitMs))
            return nullptr;
        return page;
    }

    // The top screen popped; false when page has not gone 10 s after.
    bool closePage(const QPointer<RemotePageViewController> &page)
    {
        m_navigation->popViewController(false);
        return spinUntil([&] { return page.isNull(); }, 10000);
    }

private:
    QTemporaryDir m_documents;
    std::unique_ptr<UIWindow> m_window = std::make_unique<UIWindow>();
    AppNavigationController *m_navigation = nullptr;
};
