// Whether lists should go through libcurl, as changes do, or stay on Qt's
// stack: each way in processes of its own (this program again), against a
// server on a thread of the parent's, rounds alternating the ways.
//  - The first request of a process: from the request made to its answer
//    handed over, with the stack set up on the way (Qt's manager and its
//    thread; libcurl's session made, its worker opening and setting up
//    libcurl, as a change's does), the longest the interface thread was
//    held meanwhile, and what that adds to the process: resident memory
//    and shared libraries mapped.
//  - Then 20 lists one after another, and 12 at once: the connections the
//    server was asked to open for the 33.
// Qt's way is HttpSession on NetworkAccess::shared(), as lists go; libcurl's
// is a GET on a CurlSession that keeps its connections, what a list reply
// on libcurl would be built on (it carries no list's rules: redirects, the
// cache, a second try); "curl-here" opens libcurl on the interface thread,
// in the first request, as the app did before it opened it on a worker.
//   build/benchmarks/bench_network_list_stacks [rounds]

#include "platform/http/CurlLibrary.h"
#include "platform/http/CurlSession.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/HttpSession.h"
#include "support/ProcessMemory.h"
#include "support/Statistics.h"
#include "support/ThreadedAnswerServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

int mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libraries.insert(line.mid(slash));
    }
    return int(libraries.size());
}

// One way of asking: get(url, done) sends a GET and calls done once answered.
using Get = std::function<void(const QString &url, std::function<void()> done)>;

Get qtWay()
{
    auto *session = new HttpSession;
    return [session](const QString &url, std::function<void()> done) {
        session->responseJSON(HttpRequest("GET", url), true, [done](const HttpResponse &) { done(); });
    };
}

// A GET whose body is kept whole: set up on the session's worker, or by
// its owner when made with a handle.
class WholeBody final : public CurlSession::Transfer
{
public:
    explicit WholeBody(QByteArray url)
        : m_url(std::move(url))
    {
    }
    WholeBody(CURL *easy, const CurlLibrary &curl, QByteArray url)
        : CurlSession::Transfer(easy, nullptr)
        , m_url(std::move(url))
    {
        apply(curl, easy);
    }

    static size_t arrived(char *bytes, size_t size, size_t count, void *transfer)
    {
        auto *self = static_cast<WholeBody *>(transfer);
        const QMutexLocker locker(&self->lock());
        self->body.append(bytes, qsizetype(size * count));
        return size * count;
    }

    QByteArray body;

protected:
    curl_slist *setUp(const CurlLibrary &curl, CURL *easy) override
    {
        apply(curl, easy);
        return nullptr;
    }

private:
    void apply(const CurlLibrary &curl, CURL *easy)
    {
        curl.easy_setopt(easy, CURLOPT_URL, m_url.constData());
        curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        curl.easy_setopt(easy, CURLOPT_PROXY, "");
        curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WholeBody::arrived);
        curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    }

    const QByteArray m_url;
};

void send(CurlSession *session, const std::shared_ptr<WholeBody> &transfer, std::function<void()> done)
{
    session->add(transfer, [transfer, done] {
        bool ended = false;
        {
            const QMutexLocker locker(&transfer->lock());
            ended = transfer->hasEnded();
        }
        if (ended)
            done();
    });
}

// Opened by the session's worker, which sets each transfer up, as a change
// is sent.
Get curlWay()
{
    auto *session = new CurlSession;
    return [session](const QString &url, std::function<void()> done) {
        send(session, std::make_shared<WholeBody>(url.toUtf8()), std::move(done));
    };
}

// Opened on the interface thread, in the first request, as the app did
// before a worker opened it; each handle made there.
Get curlHereWay()
{
    const auto session = std::make_shared<CurlSession *>(nullptr);
    return [session](const QString &url, std::function<void()> done) {
        if (!*session) {
            static_cast<void>(CurlLibrary::load());
            *session = new CurlSession;
        }
        const CurlLibrary &curl = *(*session)->library();
        send(*session, std::make_shared<WholeBody>(curl.easy_init(), curl, url.toUtf8()), std::move(done));
    };
}

// In the child: the figures of one process, on one line.
int child(const QString &way, const QString &url)
{
    QTextStream out(stdout);
    const double residentBefore = ProcessMemory::now().residentBytes;
    const int librariesBefore = mappedLibraries();
    // The longest the interface thread was held meanwhile: between ticks
    // of a timer that asks for one every millisecond.
    QElapsedTimer ticks;
    qint64 lastTick = 0;
    qint64 longestHoldNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = ticks.nsecsElapsed();
        longestHoldNs = std::max(longestHoldNs, now - lastTick);
        lastTick = now;
    });
    tick.start(1);
    ticks.start();
    QElapsedTimer timer;
    timer.start();
    // "curl-here": libcurl opened on the interface thread, in the request.
    const Get get = way == u"curl" ? curlWay() : way == u"curl-here" ? curlHereWay() : qtWay();
    bool answered = false;
    get(url, [&answered] { answered = true; });
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double firstMs = double(timer.nsecsElapsed()) / 1e6;
    tick.stop();
    const double residentAfter = ProcessMemory::now().residentBytes;
    const int librariesAfter = mappedLibraries();

    int left = 20;
    std::function<void()> next = [&] {
        if (--left >= 0)
            get(url, next);
    };
    next();
    while (left >= 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    int together = 12;
    for (int i = 0; i < 12; ++i)
        get(url, [&together] { --together; });
    while (together > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out << firstMs << ' ' << (residentAfter - residentBefore) / 1e6 << ' ' << librariesAfter - librariesBefore << ' '
        << double(longestHoldNs) / 1e6 << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 3 && arguments.at(1) == u"--child")
        return child(arguments.at(2), arguments.at(3));

    const int rounds = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 10;
    ThreadedAnswerServer server;
    server.setBody(QByteArrayLiteral("{\"status\":\"success\",\"data\":{\"orders\":[]}}"));
    QTextStream out(stdout);
    struct Figures
    {
        QList<double> firstMs, residentMb, libraries, connections, heldMs;
    };
    QHash<QString, Figures> figures;
    const QStringList ways{u"qt"_s, u"curl"_s, u"curl-here"_s};
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < ways.size(); ++i) {
            const QString way = ways.at((round + i) % ways.size());
            const int connectionsBefore = server.connections();
            QProcess process;
            process.start(app.applicationFilePath(), {u"--child"_s, way, server.baseUrl() + u"orders/"_s});
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                out << "the " << way << " child failed\n";
                return 1;
            }
            const QList<QByteArray> line = process.readAllStandardOutput().trimmed().split(' ');
            if (line.size() != 4)
                return 1;
            Figures &of = figures[way];
            of.firstMs << line.at(0).toDouble();
            of.residentMb << line.at(1).toDouble();
            of.libraries << line.at(2).toDouble();
            of.heldMs << line.at(3).toDouble();
            of.connections << double(server.connections() - connectionsBefore);
        }
    }
    out << "way   first request ms (median, min-max)   interface thread held ms   resident +MB   libraries +   "
           "connections for 33\n";
    for (const QString &way : ways) {
        const Figures &of = figures[way];
        out << qSetFieldWidth(10) << Qt::left << way << qSetFieldWidth(0) << Statistics::median(of.firstMs) << " ("
            << *std::min_element(of.firstMs.cbegin(), of.firstMs.cend()) << '-'
            << *std::max_element(of.firstMs.cbegin(), of.firstMs.cend()) << ")   " << Statistics::median(of.heldMs)
            << "   " << Statistics::median(of.residentMb) << "   " << Statistics::median(of.libraries) << "   "
            << Statistics::median(of.connections) << '\n';
    }
    return 0;
}
