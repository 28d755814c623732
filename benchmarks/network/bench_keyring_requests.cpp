// Fifty API requests sent at once, as a busy screen may, with the tokens in
// the real keyring (the freedesktop Secret Service): how long the interface
// thread is held, from sending them to the last answer. A 1 ms heartbeat on
// the interface thread measures the longest time it could not run; the
// first batch also finds the keychain's memory empty.
// Goal: the longest stall at most 16 ms.
//
//   dbus-run-session -- scripts/with-keyring build/benchmarks/bench_network_keyring_requests

#include "core/MyOrdersViewType.h"
#include "core/MVDataHandler.h"
#include "core/TokenKey.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/SecretServiceKeychainBackend.h"
#include "support/Statistics.h"
#include "support/ThreadedAnswerServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

using Statistics::median;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (!SecretServiceKeychainBackend::isAvailable()) {
        out << "no Secret Service on the session bus: run it through dbus-run-session -- scripts/with-keyring\n";
        return 1;
    }

    QTemporaryDir documents;
    DocumentsFolder::setOverridePath(documents.path());
    ThreadedAnswerServer server;
    server.setBody(R"({"status":"success","data":{"orders":[]}})");
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });

    // A signed-in receiver, as the keyring keeps one across runs.
    {
        auto keyring = std::make_shared<SecretServiceKeychainBackend>();
        keyring->set(TokenManager::id(TokenKey(TokenKey::authToken).rawValue()), QStringLiteral("bench-access-token"));
        keyring->set(TokenManager::id(TokenKey(TokenKey::refreshToken).rawValue()), QStringLiteral("bench-refresh-token"));
        Keychain::setBackend(keyring);
    }
    MVDataHandler::shared().setDeviceId(QStringLiteral("bench-device"));

    constexpr int requests = 50;
    constexpr int batches = 10;
    QList<double> stalls;
    QList<double> sending;
    double slowestBatch = 0;
    for (int batch = 0; batch < batches; ++batch) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = 0;
        double longest = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, (now - lastBeat) / 1e6 - 1.0);
            lastBeat = now;
        });

        int answers = 0;
        double sendMs = 0;
        // Sent from one turn of the event loop, as a screen would.
        QTimer::singleShot(5, [&] {
            QElapsedTimer send;
            send.start();
            for (int i = 0; i < requests; ++i) {
                NetworkService().execute(OrderApiRequestBuilder::getMyOrders(
                    MyOrdersViewType::InProgress, [&](const std::optional<QJsonObject> &, const AppErrorPtr &) { ++answers; }));
            }
            sendMs = send.nsecsElapsed() / 1e6;
        });
        lastBeat = clock.nsecsElapsed();
        heartbeat.start();
        QElapsedTimer limit;
        limit.start();
        while (answers < requests && limit.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A few more beats, so a stall at the very end is seen too.
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        heartbeat.stop();
        if (answers < requests)
            out << "batch " << batch << ": only " << answers << " answers\n";
        stalls << longest;
        sending << sendMs;
        slowestBatch = std::max(slowestBatch, longest);
        if (batch == 0)
            out << "first batch (keychain memory empty): longest stall " << QString::number(longest, 'f', 1)
                << " ms, sending took " << QString::number(sendMs, 'f', 1) << " ms\n";
    }
    out << requests << " requests at once, real keyring, " << batches << " batches: longest stall median "
        << QString::number(median(stalls), 'f', 1) << " ms, worst " << QString::number(slowestBatch, 'f', 1)
        << " ms (goal <= 16 ms); sending the 50 took " << QString::number(median(sending), 'f', 1) << " ms (median)\n";

    for (const TokenKey key : TokenKey::allValues())
        TokenManager::removeToken(key);
    return 0;
}
