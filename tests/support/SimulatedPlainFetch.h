#pragma once

#include "support/LinkTrace.h"
#include "support/TcpLinkModel.h"

#include <QList>

// fetchPlainly()'s plain client over a simulated link instead of a real one:
// every answer of sizes (body bytes) asked at once, answer i on lane
// i % lanes, each lane a manager of six connections kept alive that take
// its requests in turn, every answer read as it comes and none let go,
// each sent whole at once by the server, over TcpLinkModel with settings.
// The trace of each answer as fetchPlainly() keeps it, and the link's
// counts, so that a real link's view and a simulated one's are summarised
// alike.
[[nodiscard]] LinkTrace fetchPlainlyOverModel(const TcpLinkModel::Settings &settings, const QList<qint64> &sizes,
                                              int lanes, qint64 capMs);
