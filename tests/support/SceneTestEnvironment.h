#pragma once

// Shared set-up of the sign-in, sign-up and country picker tests: the API
// base address points at a loopback server, the stores live in a temporary
// folder, the keychain is in memory, the network counts as reachable, and
// the application delegate's window is a test window the screens are shown in.

#include "core/DeviceRepository.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/UserCurrentCountryCode.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "kit/ActivityIndicator.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace AuthTest {

// The application delegate of the tests: it only owns the window.
class TestAppDelegate final : public UIApplicationDelegate
{
public:
    [[nodiscard]] UIWindow *window() const override { return m_window.get(); }
    void resetWindow()
    {
        m_window = std::make_unique<UIWindow>();
        m_window->makeKeyAndVisible();
    }
    void dropWindow() { m_window.reset(); }

private:
    std::unique_ptr<UIWindow> m_window;
};

inline TestAppDelegate &appDelegate()
{
    static TestAppDelegate delegate;
    return delegate;
}

// Starts the server and points the compiled-in base address at it; call once
// from initTestCase, before anything reads the base address.
inline bool startApi(LoopbackHttpServer &server, QTemporaryDir &documents)
{
    if (!server.listen() || !documents.isValid())
        return false;
    DocumentsFolder::setOverridePath(documents.path());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    UIApplication::shared()->setDelegate(&appDelegate());
    return Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
}

// Signed out, nothing remembered, no push token, a fresh window.
inline void resetState()
{
    TokenManager::clearData();
    Repository::user().clearUserData();
    for (auto key : {Repository::DeviceSpecific::deviceToken, Repository::DeviceSpecific::email,
                     Repository::DeviceSpecific::rememberedPassword,
                     Repository::DeviceSpecific::isRegisteredForRemoteNotification,
                     Repository::DeviceSpecific::appUsedOnce})
        Repository::device().removeObjectForKey(key);
    Keychain::remove(MVDataHandler::rememberedPasswordKeychainKey());
    setUserCurrentCountryCode(QString());
    ActivityIndicator::shared().reset();
    appDelegate().resetWindow();
}

inline void dropWindow()
{
    appDelegate().dropWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline UIWindow *window()
{
    return appDelegate().window();
}

// The envelope of a successful answer.
inline ScriptedAnswer success(const QJsonObject &data)
{
    return ScriptedAnswer::json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                                 {QStringLiteral("data"), data}});
}

// The envelope of a refusal; code is sent as given (text or number).
inline ScriptedAnswer failure(int httpStatus, const QString &error, const QJsonValue &code)
{
    return ScriptedAnswer::json(httpStatus,
                                QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                            {QStringLiteral("data"),
                                             QJsonObject{{QStringLiteral("error"), error},
                                                         {QStringLiteral("code"), code}}}});
}

// The alerts shown in the test window, bottom first.
inline QList<UIAlertController *> alerts()
{
    return UIAlertController::presentedAlerts(window());
}

inline QString lastAlertMessage()
{
    const QList<UIAlertController *> shown = alerts();
    return shown.isEmpty() ? QString() : shown.last()->message();
}

} // namespace AuthTest
