#pragma once

#include "support/LinkTrace.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <memory>
#include <vector>

class LoopbackHttpServer;
class QNetworkAccessManager;
class QNetworkReply;

// What TCP itself makes of a link, with nothing let go: asks server for
// every path at once as a plain client does, on Qt's network access
// managers, one per lane of six connections (path i on lane i % lanes;
// Qt queues what a lane cannot send yet), over HTTP/1.1 kept alive, no
// HTTP/2, each answer read as it comes and none let go, until every one
// ended. The trace of each answer, with its body's expected size (sizes,
// by path); the link's counts are the caller's. Run on the caller's event
// loop, beside whatever else it runs: started by start(), finished() once
// every answer ended.
class PlainTileFetch : public QObject
{
    Q_OBJECT
public:
    PlainTileFetch(LoopbackHttpServer &server, const QList<QByteArray> &paths, const QList<qint64> &sizes, int lanes);
    ~PlainTileFetch() override;
    Q_DISABLE_COPY_MOVE(PlainTileFetch)

    void start();
    [[nodiscard]] bool isFinished() const { return m_ended == m_paths.size(); }
    // Milliseconds since start().
    [[nodiscard]] double now() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // As it stands: endMs is when the last answer ended, or now while some
    // have not.
    [[nodiscard]] LinkTrace trace() const;

signals:
    void finished();

private:
    LoopbackHttpServer &m_server;
    QList<QByteArray> m_paths;
    LinkTrace m_trace;
    int m_lanes;
    int m_ended = 0;
    QElapsedTimer m_clock;
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    QList<QNetworkReply *> m_replies;
};

// The same, run to its end or for capMs at most, on an event loop of its own.
[[nodiscard]] LinkTrace fetchPlainly(LoopbackHttpServer &server, const QList<QByteArray> &paths,
                                     const QList<qint64> &sizes, int lanes, qint64 capMs);
