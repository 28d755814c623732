#pragma once

#include "support/LinkTrace.h"

#include <QByteArray>
#include <QList>

class LoopbackHttpServer;

// What TCP itself makes of a link, with nothing let go: asks server for
// every path at once as a plain client does, on Qt's network access
// managers, one per lane of six connections (path i on lane i % lanes;
// Qt queues what a lane cannot send yet), over HTTP/1.1 kept alive, no
// HTTP/2, each answer read as it comes and none let go, until every one
// ended or capMs passed. The trace of each answer, with its body's
// expected size (sizes, by path); the link's counts are the caller's.
[[nodiscard]] LinkTrace fetchPlainly(LoopbackHttpServer &server, const QList<QByteArray> &paths,
                                     const QList<qint64> &sizes, int lanes, qint64 capMs);
