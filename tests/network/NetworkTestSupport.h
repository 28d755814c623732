#pragma once

// Shared set-up of the network tests: the API base address points at a
// loopback server, the stores live in a temporary folder, the keychain is in
// memory (see TestKeychainIsolation) and the network counts as reachable.

#include <memory>
#include <optional>

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppError.h"
#include "core/DeviceRepository.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "core/TokenManager.h"
#include "core/UserCurrentCountryCode.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "network/NetworkService.h"
#include "network/SessionExpiryHandler.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "support/LoopbackHttpServer.h"

namespace NetworkTest {

struct Outcome
{
    int calls = 0;
    std::optional<QJsonObject> data;
    AppErrorPtr error;
};

// Starts the server and points the compiled-in base address at it; call once
// from initTestCase, before anything reads the base address.
inline bool startApi(LoopbackHttpServer &server, QTemporaryDir &documents)
{
    if (!server.listen() || !documents.isValid())
        return false;
    DocumentsFolder::setOverridePath(documents.path());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    return Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
}

// Signed out, no device id, no e-mail, no service countries, no hook.
inline void resetState()
{
    TokenManager::clearData();
    Repository::user().clearUserData();
    Repository::device().removeObjectForKey(Repository::DeviceSpecific::deviceId);
    Repository::device().removeObjectForKey(Repository::DeviceSpecific::email);
    MVDataHandler::shared().setAppServiceCountry(std::nullopt);
    SessionExpiryHandler::setHandler({});
    setUserCurrentCountryCode(QString());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    Reachability::setSystemStatusProvider(nullptr);
}

inline ApiCallback recordInto(const std::shared_ptr<Outcome> &outcome)
{
    return [outcome](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
        ++outcome->calls;
        outcome->data = data;
        outcome->error = error;
    };
}

// Executes the model on a fresh NetworkService and waits for its callback.
template <typename Build>
std::shared_ptr<Outcome> run(Build build, int timeoutMs = 5000)
{
    auto outcome = std::make_shared<Outcome>();
    NetworkService().execute(build(recordInto(outcome)));
    static_cast<void>(QTest::qWaitFor([&] { return outcome->calls > 0; }, timeoutMs));
    return outcome;
}

inline void signIn(const QString &access, const QString &refresh)
{
    TokenManager::storeToken(access, TokenKey::authToken);
    TokenManager::storeToken(refresh, TokenKey::refreshToken);
}

inline QByteArray envelope(const char *status, const QJsonValue &data)
{
    QJsonObject object{{QStringLiteral("status"), QString::fromLatin1(status)}};
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace NetworkTest

#define NETWORK_VERIFY_SERVER_CLEAN(server)                                                     \
    do {                                                                                        \
        const QStringList unexpected_ = (server).unexpectedRequests();                          \
        (server).reset();                                                                       \
        QVERIFY2(unexpected_.isEmpty(), qPrintable(unexpected_.join(u'\n')));                   \
    } while (false)
