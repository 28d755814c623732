// Prints what a start costs the interface thread while the user's store file
// holds a kept order list of 1,000 or 10,000 realistic orders (the inbox's
// answer generator) besides small keys, or an empty list as the anchor,
// each start a fresh process on a fresh copy of the same files:
//
// - first read: the store files read ahead as the launch starts it (the
//   window prepared), then at once the first short reads of the user store
//   on the interface thread (a flag, then the e-mail): their wall time;
// - launch: the app's own start (ApplicationMain::run: window, launch
//   screen, delegate, splash) against a loopback server, with a stored
//   device id and country list and no session, to the sign-in screen: the
//   time from the start to it, and the longest stretch in which the
//   interface thread did not get back to its event loop.
//
// Goal: no start-up read waits for a large kept list: the first read at most
// 16 ms at 1,000 orders, and the launch's figures those of an empty list.
//
//   build/benchmarks/bench_shell_stored_lists [--runs N] [--sizes 0,1000,10000]
// (offscreen unless QT_QPA_PLATFORM says otherwise)

#include "core/DeviceRepository.h"
#include "core/LocationManager.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "core/UserRepository.h"
#include "core/Zuvel_Keys.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/foundation/Reachability.h"
#include "platform/links/LaunchRequest.h"
#include "platform/push/RemoteNotificationCenter.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIApplicationDelegate.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIWindow.h"
#include "scenes/SignIn/SignInViewController.h"
#include "shell/ApplicationMain.h"
#include "support/DeniedLocation.h"
#include "support/LoopbackHttpServer.h"
#include "support/RealisticOrders.h"
#include "support/Statistics.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

namespace {

const QJsonObject countries{
    {QStringLiteral("count"), 1},
    {QStringLiteral("results"), QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("OM")},
                                                       {QStringLiteral("is_serviceable"), true}}}}};

QByteArray envelope(const QJsonObject &data)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// The store files of a signed-out receiver who kept a list of count orders.
bool prepareStores(const QString &folder, int count)
{
    DocumentsFolder::setOverridePath(folder);
    UserRepository &user = Repository::user();
    const std::optional<JsonData> answer = JsonData::fromText(RealisticOrders::answerText(count));
    if (!answer)
        return false;
    user.saveObject(answer->object("data")->toStorable(), Repository::UserSpecific::completedOrders);
    user.saveObject(QStringLiteral("receiver@example.com"), Repository::UserSpecific::email);
    user.saveObject(true, Repository::UserSpecific::isVarified);
    user.saveObject(false, Repository::UserSpecific::refreshInprogressOrder);
    DeviceRepository &device = Repository::device();
    device.saveObject(QStringLiteral("DEV-1"), Repository::DeviceSpecific::deviceId);
    device.saveObject(QStringLiteral("receiver@example.com"), Repository::DeviceSpecific::email);
    device.saveObject(true, Repository::DeviceSpecific::appUsedOnce);
    device.saveObject(countries.toVariantMap(), Repository::DeviceSpecific::servicedCountry);
    return KeyedArchiveStore::flush();
}

// Child: the read ahead started as the launch starts it, then the first
// short reads. Prints "<flag ms> <e-mail ms>".
int firstRead(const QString &folder)
{
    DocumentsFolder::setOverridePath(folder);
    UIWindow *window = ApplicationMain::prepareWindow();
    QElapsedTimer timer;
    timer.start();
    const QVariant flag = Repository::user().objectForKey(Repository::UserSpecific::isVarified);
    const qint64 flagNs = timer.nsecsElapsed();
    timer.restart();
    const QVariant email = Repository::user().objectForKey(Repository::UserSpecific::email);
    const qint64 emailNs = timer.nsecsElapsed();
    delete window;
    if (!flag.toBool() || email.toString().isEmpty())
        return 1;
    QTextStream(stdout) << ms(flagNs) << ' ' << ms(emailNs) << Qt::endl;
    return 0;
}

// Child: the app's start to the sign-in screen. Prints "<to sign-in ms>
// <longest stretch ms>".
int launch(QApplication &app, const QString &folder)
{
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir push;
    LoopbackHttpServer server;
    if (!push.isValid() || !server.listen())
        return 1;
    DocumentsFolder::setOverridePath(folder);
    RemoteNotificationCenter::current().setTokenFilePath(push.filePath(QStringLiteral("token")));
    Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
    DeviceLocale::setCountryCodeOverride(std::optional<QString>(QStringLiteral("OM")));
    LocationManager::setProviderFactory([] { return new DeniedLocation; });
    Zuvel_Keys::setApiBaseUrlForTesting(server.baseUrl());
    server.on("POST", "/device/",
              ScriptedAnswer::json(200, envelope({{QStringLiteral("device_id"), QStringLiteral("DEV-1")}})));
    server.on("GET", "/appupdate/",
              ScriptedAnswer::json(
                  200, envelope({{QStringLiteral("update"), QJsonObject{{QStringLiteral("update_flag"), 1}}}})));
    server.on("GET", "/countries/", ScriptedAnswer::json(200, envelope(countries)));

    QElapsedTimer clock;
    clock.start();
    // The interface thread is busy from the start, and each time it wakes,
    // until it waits for events again.
    qint64 busySince = 0;
    qint64 longest = 0;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busySince = clock.nsecsElapsed(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                     [&] { longest = std::max(longest, clock.nsecsElapsed() - busySince); });

    qint64 signIn = -1;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        UIApplicationDelegate *delegate = UIApplication::shared()->delegate();
        UIWindow *window = delegate ? delegate->window() : nullptr;
        auto *navigation = window ? dynamic_cast<UINavigationController *>(window->rootViewController()) : nullptr;
        if (signIn < 0 && navigation && dynamic_cast<SignInViewController *>(navigation->topViewController())) {
            signIn = clock.nsecsElapsed();
            // The stretch that showed it counts too.
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    });
    probe.start();
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    ApplicationMain::run(app, nullptr, LaunchRequest{});
    if (signIn < 0)
        return 1;
    QTextStream(stdout) << ms(signIn) << ' ' << ms(longest) << Qt::endl;
    return 0;
}

// Runs this program as a child on a fresh copy of the stores in folder;
// the numbers it printed.
QList<double> child(const QString &mode, const QString &stores)
{
    QTemporaryDir copy;
    for (const QString &name : QDir(stores).entryList(QDir::Files))
        QFile::copy(stores + u'/' + name, copy.filePath(name));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {mode, copy.path()});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTextStream(stderr) << mode << " ended with " << process.exitCode() << Qt::endl;
        return {};
    }
    // The figures are the last line; the app may say other things before.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    QList<double> numbers;
    for (const QByteArray &part : lines.last().simplified().split(' '))
        numbers << part.toDouble();
    return numbers;
}

QString figure(const QList<double> &values)
{
    return QString::number(Statistics::median(values), 'f', 1) + QStringLiteral(" ms (")
           + QString::number(Statistics::percentile(values, 0.0), 'f', 1) + QStringLiteral("–")
           + QString::number(Statistics::percentile(values, 1.0), 'f', 1) + QStringLiteral(")");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    UIApplication::prepareWindowSystem();
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QStringLiteral("--first-read"))
        return firstRead(args.at(2));
    if (args.size() == 3 && args.at(1) == QStringLiteral("--launch"))
        return launch(app, args.at(2));

    int runs = 11;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());
    // 0: the same small keys and an empty list, the launch's own cost.
    QList<int> sizes = {0, 1000, 10000};
    if (const qsizetype at = args.indexOf(QStringLiteral("--sizes")); at >= 0 && at + 1 < args.size()) {
        sizes.clear();
        for (const QString &size : args.at(at + 1).split(u','))
            sizes << size.toInt();
    }

    QTextStream out(stdout);
    out << "a start with a kept list in the user store, each a fresh process (median, min–max of " << runs
        << " runs):\n";
    for (const int count : std::as_const(sizes)) {
        QTemporaryDir stores;
        if (!stores.isValid() || !prepareStores(stores.path(), count)) {
            out << "  " << count << " orders: the stores could not be prepared\n";
            return 1;
        }
        const qint64 size = QFileInfo(stores.filePath(QStringLiteral("StorageFile-userID"))).size();
        QList<double> flag, email, signIn, stretch;
        for (int run = 0; run < runs; ++run) {
            const QList<double> read = child(QStringLiteral("--first-read"), stores.path());
            const QList<double> launched = child(QStringLiteral("--launch"), stores.path());
            if (read.size() != 2 || launched.size() != 2) {
                out << "  " << count << " orders: a child failed\n";
                return 1;
            }
            flag << read.at(0);
            email << read.at(1);
            signIn << launched.at(0);
            stretch << launched.at(1);
        }
        out << "  " << count << " orders (user file " << QString::number(double(size) / 1024, 'f', 0) << " KiB):\n";
        out << "    first short read after the read ahead starts: a flag " << figure(flag) << ", then the e-mail "
            << figure(email);
        if (count == 1000)
            out << " (goal <= 16 ms)";
        out << "\n";
        out << "    launch to sign-in " << figure(signIn) << "; the interface thread's longest stretch "
            << figure(stretch);
        if (count > 0)
            out << " (goal: as with an empty list)";
        out << "\n";
        out.flush();
    }
    return 0;
}
