/*
 * Traces a plain client's fetch of many paths at once. The constructor lays out one trace entry
 * per path with its expected size and lane. start() hooks the server's requestReceived to note
 * when and on which connection each path was served, then sends every GET through one
 * QNetworkAccessManager per lane and times each reply's head, chunks and end. finished() is
 * emitted when the count of ended replies reaches the path count. fetchPlainly() runs all this on
 * its own event loop, with a timer as a cap.
 */
#include "support/PlainTileFetch.h"

#include "support/LoopbackHttpServer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

PlainTileFetch::PlainTileFetch(LoopbackHttpServer &server, const QList<QByteArray> &paths,
                               const QList<qint64> &sizes, int lanes)
    : m_server(server)
    , m_paths(paths)
    , m_lanes(lanes)
{
    // Six is how many HTTP/1.1 connections a Qt network access manager opens to one host, so three
    // lanes give 18 connections.
    constexpr int connectionsPerLane = 6;
    m_trace.connections = lanes * connectionsPerLane;
    m_trace.answers.resize(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        AnswerTrace &answer = m_trace.answers[i];
        answer.path = QString::fromLatin1(paths.at(i));
        // value() gives 0 where sizes is shorter than paths.
        answer.bytes = sizes.value(i);
        // Paths are dealt round the lanes: with 2 lanes, paths 0, 2 and 4 go to lane 0. lanes must
        // be at least 1.
        answer.lane = int(i % lanes);
    }
}

PlainTileFetch::~PlainTileFetch()
{
    // Each reply is disconnected before it is deleted, so none of this object's handlers runs on a
    // reply being torn down.
    for (QNetworkReply *reply : std::as_const(m_replies)) {
        reply->disconnect(this);
        delete reply;
    }
}

void PlainTileFetch::start()
{
    connect(&m_server, &LoopbackHttpServer::requestReceived, this, [this](const RecordedRequest &request) {
        const qsizetype i = m_paths.indexOf(request.path);
        // Only a path's first request is recorded; requests for unknown paths are ignored.
        if (i < 0 || m_trace.answers.at(i).servedMs >= 0)
            return;
        m_trace.answers[i].servedMs = now();
        m_trace.answers[i].connection = request.connection;
    });
    for (int lane = 0; lane < m_lanes; ++lane)
        m_managers.push_back(std::make_unique<QNetworkAccessManager>());
    m_clock.start();
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        AnswerTrace &answer = m_trace.answers[i];
        // The path's leading slash is dropped before it is joined to the base address.
        QNetworkRequest request(QUrl(m_server.baseUrl() + QString::fromLatin1(m_paths.at(i).mid(1))));
        // Identity encoding and no HTTP/2 keep the counted body bytes equal to the expected sizes,
        // one answer per connection at a time. The cache settings keep any cache from answering or
        // keeping a reply.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QNetworkReply *reply = m_managers.at(size_t(answer.lane))->get(request);
        answer.askedMs = now();
        m_replies.append(reply);
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, i, reply] {
            // The status attribute is valid once the head has come, and only the first such change
            // is timed.
            if (m_trace.answers.at(i).headMs < 0 && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                m_trace.answers[i].headMs = now();
        });
        const auto read = [this, i, reply] {
            const qint64 count = reply->readAll().size();
            if (count > 0)
                m_trace.answers[i].arrivals.append(LinkArrival{now(), count});
        };
        connect(reply, &QNetworkReply::readyRead, this, read);
        connect(reply, &QNetworkReply::finished, this, [this, i, reply, read] {
            // A last read takes any bytes still waiting when the reply ends.
            read();
            AnswerTrace &done = m_trace.answers[i];
            done.endMs = now();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // A reply is whole only with no error, status 200 and every expected byte; a 200 with
            // 900 of 1000 bytes reads "status 200, 900 of 1000 bytes".
            done.whole = reply->error() == QNetworkReply::NoError && status == 200 && done.bytesCame() == done.bytes;
            if (!done.whole)
                done.error = reply->error() != QNetworkReply::NoError
                                 ? reply->errorString()
                                 : QStringLiteral("status %1, %2 of %3 bytes").arg(status).arg(done.bytesCame()).arg(done.bytes);
            // Each end overwrites endMs, so after the last reply it holds that reply's end.
            m_trace.endMs = done.endMs;
            // With no paths this never fires, but isFinished() is already true.
            if (++m_ended == m_paths.size())
                emit finished();
        });
    }
}

LinkTrace PlainTileFetch::trace() const
{
    // The copy leaves the live trace as it is.
    LinkTrace trace = m_trace;
    if (!isFinished())
        trace.endMs = now();
    return trace;
}

LinkTrace fetchPlainly(LoopbackHttpServer &server, const QList<QByteArray> &paths, const QList<qint64> &sizes,
                       int lanes, qint64 capMs)
{
    PlainTileFetch fetch(server, paths, sizes, lanes);
    QEventLoop loop;
    QObject::connect(&fetch, &PlainTileFetch::finished, &loop, &QEventLoop::quit);
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    fetch.start();
    // If the cap fires first, the loop quits with answers unfinished; the fetch is destroyed on
    // return, deleting its replies.
    cap.start(int(capMs));
    if (!fetch.isFinished())
        loop.exec();
    return fetch.trace();
}
