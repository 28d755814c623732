// The development-stage API server: a stateful stand-in for the company's REST
// API on 127.0.0.1, seeded with a demo account and its orders, with the map
// tiles and geocoding of a demo area around Muscat.

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "ApiRouter.h"
#include "Console.h"
#include "DevStore.h"
#include "HttpServer.h"
#include "Passwords.h"
#include "QuitSignals.h"
#include "StateFile.h"

using namespace Qt::StringLiterals;

namespace {

// Request paths come from the network: keep the log line printable.
QString printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes.left(200))
        text += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return text;
}

int fail(const QString &message)
{
    std::fputs(qPrintable(u"devserver: "_s + message + u'\n'), stderr);
    return 2;
}

// A time in seconds, fractions allowed, as milliseconds; nothing when unusable.
std::optional<int> milliseconds(const QString &seconds)
{
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    if (!ok || !(value >= 0.001 && value <= 24 * 3600))
        return std::nullopt;
    return int(value * 1000);
}

// What a first user needs to sign in: the seed's accounts and where the
// one-time codes appear, said once the server listens.
void introduceAccounts(DevStore &store)
{
    const QStringList emails = store.seedAccounts();
    if (!emails.isEmpty()) {
        const QString password = store.seedPassword();
        Console::line(password.isEmpty() ? u"demo accounts:"_s : u"demo accounts (password %1):"_s.arg(password));
        qsizetype width = 0;
        for (const QString &email : emails)
            width = std::max(width, email.size());
        for (const QString &email : emails) {
            const Account *account = store.account(email);
            if (!account)
                continue;
            QStringList states;
            if (account->passwordChanged)
                states << u"password changed (--fresh gives the seed's back)"_s;
            if (!account->verified)
                states << u"phone not verified: signing in asks for its one-time code"_s;
            if (!account->emailVerified)
                states << u"e-mail not verified"_s;
            if (states.isEmpty())
                states << u"verified"_s;
            if (const qsizetype orders = store.ordersOf(email).size())
                states << u"%1 orders"_s.arg(orders);
            Console::line(u"  "_s + email.leftJustified(width + 2) + states.join(u"; "_s));
        }
    }
    Console::line(u"one-time codes (sign-up, password reset) are sent nowhere: they appear here, as \"[code] sign-up code for <e-mail>: 123456\""_s);
}

} // namespace

int main(int argc, char *argv[])
{
    // A console program: it draws map tiles, with fonts, but shows no window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt looks into the runtime folder as it starts (for a sandbox's mark)
    // and warns when the environment names none, as a session without a
    // login (a container, a service) does: it gets one of its own, 0700,
    // for as long as it runs.
    std::optional<QTemporaryDir> runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeFolder.emplace(QDir::tempPath() + u"/zuvel-devserver-runtime-XXXXXX"_s);
        if (runtimeFolder->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder->path()));
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"devserver"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Development-stage API server for the Zuvel app, on 127.0.0.1."_s);
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"Port to listen on (0 picks a free one)."_s, u"PORT"_s, QString::number(ZUVEL_API_PORT));
    const QCommandLineOption ttlOption(u"access-ttl"_s, u"Lifetime of an access token in seconds."_s, u"SECONDS"_s, u"3600"_s);
    const QCommandLineOption flagOption(u"update-flag"_s, u"App update answer: 1 none, 2 mandatory, 3 optional, 4 maintenance."_s, u"FLAG"_s, u"1"_s);
    const QCommandLineOption messageOption(u"update-message"_s, u"Message of the app update answer."_s, u"TEXT"_s);
    const QCommandLineOption dataOption(u"data"_s, u"Seed data file (default: the built-in one)."_s, u"FILE"_s);
    const QCommandLineOption roundsOption(u"password-rounds"_s,
                                          u"PBKDF2 rounds of the password hashes the server makes (default 100000); fewer only to make tests fast. "
                                          u"A seed hash is made anew with these rounds at its first sign-in."_s,
                                          u"N"_s, QString::number(Passwords::DefaultRounds));
    const QCommandLineOption requestTimeoutOption(u"request-timeout"_s, u"Seconds to receive a request's head and body, however slowly its bytes come (default 10)."_s,
                                                  u"SECONDS"_s, u"10"_s);
    const QCommandLineOption idleTimeoutOption(u"idle-timeout"_s,
                                               u"Seconds a connection may wait without a request, or leave its answers unread, before it is closed (default 30)."_s,
                                               u"SECONDS"_s, u"30"_s);
    const QCommandLineOption stateOption(u"state"_s,
                                         u"File that keeps accounts, sessions and orders from one run to the next "
                                         u"(default: state-PORT.json in ~/.local/share/zuvel-devserver; with --port 0, none unless given)."_s,
                                         u"FILE"_s);
    const QCommandLineOption freshOption(u"fresh"_s, u"Start from the seed data again, forgetting what the state file kept."_s);
    const QCommandLineOption connectionsOption(u"max-connections"_s, u"Connections served at once (default 256); more are answered 503 and closed."_s, u"N"_s,
                                               u"256"_s);
    parser.addOptions({portOption, ttlOption, flagOption, messageOption, dataOption, stateOption, freshOption, roundsOption,
                       requestTimeoutOption, idleTimeoutOption, connectionsOption});
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535)
        return fail(u"--port must be a number from 0 to 65535"_s);
    DevStore::Options options;
    options.accessTtlSeconds = parser.value(ttlOption).toInt(&ok);
    if (!ok || options.accessTtlSeconds < 1)
        return fail(u"--access-ttl must be a positive number of seconds"_s);
    options.updateFlag = parser.value(flagOption).toInt(&ok);
    if (!ok || options.updateFlag < 1 || options.updateFlag > 4)
        return fail(u"--update-flag must be 1, 2, 3 or 4"_s);
    options.updateMessage = parser.value(messageOption);
    options.passwordRounds = parser.value(roundsOption).toInt(&ok);
    if (!ok || options.passwordRounds < 1)
        return fail(u"--password-rounds must be a positive number"_s);
    HttpServer::Limits limits;
    const std::optional<int> requestTimeout = milliseconds(parser.value(requestTimeoutOption));
    const std::optional<int> idleTimeout = milliseconds(parser.value(idleTimeoutOption));
    if (!requestTimeout || !idleTimeout)
        return fail(u"--request-timeout and --idle-timeout must be a number of seconds from 0.001 to 86400"_s);
    limits.requestTimeoutMs = *requestTimeout;
    limits.idleTimeoutMs = *idleTimeout;
    limits.maxConnections = parser.value(connectionsOption).toInt(&ok);
    if (!ok || limits.maxConnections < 1)
        return fail(u"--max-connections must be a positive number"_s);

    const QString seedPath = parser.isSet(dataOption) ? parser.value(dataOption) : u":/devserver/seed.json"_s;
    QFile seedFile(seedPath);
    if (!seedFile.open(QIODevice::ReadOnly))
        return fail(u"cannot read the seed data %1: %2"_s.arg(seedPath, seedFile.errorString()));
    DevStore store(options);
    QString error;
    const QByteArray seed = seedFile.readAll();
    if (!store.load(seed, &error))
        return fail(u"unusable seed data %1: %2"_s.arg(seedPath, error));
    // The same list the app's country picker offers, compiled in from the app's resources.
    QFile countryList(u":/devserver/CountryCode.json"_s);
    if (!countryList.open(QIODevice::ReadOnly) || !store.loadDialCodes(countryList.readAll(), &error))
        return fail(u"unusable country list: %1"_s.arg(error.isEmpty() ? countryList.errorString() : error));

    std::unique_ptr<StateFile> stateFile;
    ApiRouter router(store);
    HttpServer server([&router](const HttpRequest &request, const HttpResponder &respond) { router.handle(request, respond); },
                      &ApiRouter::refusal, limits);
    QObject::connect(&server, &HttpServer::answered, [&stateFile](const QByteArray &method, const QByteArray &path, int status) {
        // Method, path and status only: bodies, queries and headers may carry
        // secrets. Joined, not formatted: a path may hold "%1".
        Console::line(printable(method) + u' ' + printable(path) + u' ' + QString::number(status));
        if (stateFile)
            stateFile->answered();
    });
    // Before the port is told: whoever reads that line may tell it to end
    // at once, and it must still save its state and end cleanly. A signal
    // that comes before the event loop runs ends it as soon as it does.
    QuitSignals::install();
    if (!server.listen(QHostAddress::LocalHost, quint16(port)))
        return fail(u"cannot listen on 127.0.0.1:%1: %2"_s.arg(port).arg(server.errorString()));

    // Its state once the port is its own (a taken port is the first thing
    // to say), before any request is read. A server on a port of its
    // choosing is a throw-away one (tests) unless told where to keep it.
    QString stateLine = u"accounts, sessions and orders are kept in memory only (--port 0 without --state)"_s;
    if (parser.isSet(stateOption) || port != 0) {
        const QString statePath = parser.isSet(stateOption) ? parser.value(stateOption) : StateFile::defaultPath(quint16(port));
        if (statePath.isEmpty())
            return fail(u"--state needs a file"_s);
        stateFile = std::make_unique<StateFile>(store, statePath, seed);
        if (!stateFile->claim(&error))
            return fail(error);
        stateLine = stateFile->open(parser.isSet(freshOption));
    }

    Console::line(u"devserver listening on http://127.0.0.1:%1/"_s.arg(server.port()));
    Console::line(stateLine);
    introduceAccounts(store);
    const int status = QCoreApplication::exec();
    if (stateFile)
        (void)stateFile->save();
    return status;
}
