#pragma once

// What the scene, shell-free kit and sign-in tests share: an application
// delegate whose key window the screens are shown in, the API base address
// on a loopback server, the stores in a temporary folder, a reachable
// network, and the answer envelopes. The keychain is in memory in every test
// program (TestKeychainIsolation).

#include "core/CancelOrderReasons.h"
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
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UIWindow.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace SceneTest {

// The application delegate of the tests, as the app has one: it owns one
// window. Made, it is the application's delegate, with a window not yet
// shown; destroyed, it steps down.
class TestAppDelegate final : public UIApplicationDelegate
{
public:
    TestAppDelegate()
        : m_window(std::make_unique<UIWindow>())
    {
        UIApplication::shared()->setDelegate(this);
    }
    ~TestAppDelegate() override
    {
        if (UIApplication::shared()->delegate() == this)
            UIApplication::shared()->setDelegate(nullptr);
    }
    Q_DISABLE_COPY_MOVE(TestAppDelegate)

    [[nodiscard]] UIWindow *window() const override { return m_window.get(); }
    // The window becomes the key window and is shown.
    void show()
    {
        if (m_window)
            m_window->makeKeyAndVisible();
    }
    // A new, shown window in place of the old one.
    void resetWindow()
    {
        m_window = std::make_unique<UIWindow>();
        m_window->makeKeyAndVisible();
    }
    // No window any more; the old one and what it showed are gone.
    void dropWindow()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    std::unique_ptr<UIWindow> m_window;
};

// One delegate for the whole test program. Never destroyed: it must not
// outlive the application object it registered with.
inline TestAppDelegate &appDelegate()
{
    static auto *delegate = new TestAppDelegate;
    return *delegate;
}

// Points the compiled-in base address at a server already listening, keeps
// the app's files in documents, and makes the network reachable; call once
// from initTestCase, before anything reads the base address.
inline bool useApi(const QString &baseUrl, QTemporaryDir &documents)
{
    if (!documents.isValid())
        return false;
    DocumentsFolder::setOverridePath(documents.path());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    UIApplication::shared()->setDelegate(&appDelegate());
    return Zuvel_Keys::setApiBaseUrlForTesting(baseUrl);
}

// Starts the loopback server and uses it as the API.
inline bool startApi(LoopbackHttpServer &server, QTemporaryDir &documents)
{
    return server.listen() && useApi(server.baseUrl(), documents);
}

// Signed out, nothing remembered (no cancel reason either), no push token, a
// fresh window.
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
    CancelOrderReasons::forgetAll();
    NominatimReverseGeocoder::forgetAnswersForTesting();
    ActivityIndicator::shared().reset();
    appDelegate().resetWindow();
}

inline void dropWindow()
{
    appDelegate().dropWindow();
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

// The data of an answer listing orders in progress, one per tracking
// number, all scheduled or none, each one the inbox shows in full.
inline QJsonObject inProgressOrders(const QStringList &trackingNumbers, bool scheduled)
{
    QJsonArray orders;
    for (const QString &number : trackingNumbers) {
        orders.append(QJsonObject{{QStringLiteral("tracking_number"), number},
                                  {QStringLiteral("so_number"), QString(QStringLiteral("SO-") + number)},
                                  {QStringLiteral("status_name"), QStringLiteral("Dispatched")},
                                  {QStringLiteral("status_code"), QStringLiteral("DSP")},
                                  {QStringLiteral("client_name"), QStringLiteral("Acme Stores")},
                                  {QStringLiteral("delivery_address_line"), QStringLiteral("12 Harbour Road")},
                                  {QStringLiteral("delivery_isscheduled"), scheduled},
                                  {QStringLiteral("is_schedulable"), true}});
    }
    return QJsonObject{{QStringLiteral("orders"), orders}};
}

// The alerts shown in the program's window, bottom first.
inline QList<UIAlertController *> alerts()
{
    return UIAlertController::presentedAlerts(window());
}

// Their messages, bottom first: a check on them names what is up.
inline QStringList alertMessages()
{
    QStringList messages;
    for (const UIAlertController *alert : alerts())
        messages.append(alert->message());
    return messages;
}

inline QString lastAlertMessage()
{
    const QList<UIAlertController *> shown = alerts();
    return shown.isEmpty() ? QString() : shown.last()->message();
}

} // namespace SceneTest
