#include "kit/UIApplicationHelpers.h"

#include "kit/AppNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/http/NetworkAccess.h"
#include "platform/kits/sidemenu/SideMenuController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "platform/webview/UIWebView.h"

#include <QAbstractNetworkCache>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>

UIViewController *UIApplicationHelpers::topViewController()
{
    UIWindow *window = UIApplication::shared()->keyWindow();
    return topViewController(window ? window->rootViewController() : nullptr);
}

UIViewController *UIApplicationHelpers::topViewController(UIViewController *base)
{
    if (!base)
        return nullptr;
    if (auto *navigation = qobject_cast<AppNavigationController *>(base))
        return topViewController(navigation->visibleViewController());
    // There are no tab bar controllers on this platform.
    if (UIViewController *presented = base->presentedViewController()) {
        // Only what base itself (or its presenting ancestor) presents.
        if (presented != base)
            return topViewController(presented);
    }
    if (auto *container = qobject_cast<SideMenuController *>(base))
        return topViewController(container->mainViewController());
    return base;
}

namespace {

QString infoText(const QString &key)
{
    if (!Bundle::main().hasInfoDictionary())
        return QString();
    const QJsonValue value = Bundle::main().infoDictionary().value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

QString UIApplicationHelpers::applicationVersion()
{
    return infoText(QStringLiteral("CFBundleShortVersionString"));
}

QString UIApplicationHelpers::applicationBuild()
{
    return infoText(QStringLiteral("CFBundleVersion"));
}

void UIApplicationHelpers::clearWebCache()
{
    QNetworkAccessManager *manager = NetworkAccess::shared();
    if (QAbstractNetworkCache *cache = manager->cache()) {
        cache->clear();
        if (auto *disk = qobject_cast<QNetworkDiskCache *>(cache))
            disk->setMaximumCacheSize(0);
        // No cache from now on: both capacities are zero.
        manager->setCache(nullptr);
    }
    // A fresh jar holds no cookie; the old one and its cookies go.
    manager->setCookieJar(new QNetworkCookieJar(manager));
    // The web pages' own cookies and cache, where their engine runs.
    UIWebView::clearWebData();
}
