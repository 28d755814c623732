#pragma once

#include "platform/kits/map/MapTileId.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TileImages.h"

#include <QRegularExpression>
#include <QStringList>

// What the map tile tests' server answers, and what the map logs of it.

// The tile at the request's path, 256 px, kept as cacheControl says; 404
// for a path that is no tile.
inline ScriptedAnswer tileAnswer(const RecordedRequest &request, const QByteArray &cacheControl = "max-age=86400")
{
    const std::optional<TilePath> tile = tilePathOf(request.path);
    if (!tile)
        return ScriptedAnswer::raw(404, "no such tile");
    ScriptedAnswer answer = ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y), "image/png");
    if (!cacheControl.isEmpty())
        answer.headers.append({QByteArrayLiteral("Cache-Control"), cacheControl});
    return answer;
}

// Requests the server had for tile, at the usual template's path.
inline qsizetype tileRequests(const LoopbackHttpServer &server, const MapTileId &tile)
{
    return server.requests("GET", QStringLiteral("/tiles/%1/%2/%3.png").arg(tile.z).arg(tile.x).arg(tile.y).toLatin1())
        .size();
}

// Pages servers send with a failure's status: a line of text, and a web
// server's own short page.
inline const QByteArray lineOfText = "Service Unavailable\n";
inline const QByteArray webServerPage = "<html>\r\n<head><title>503 Service Temporarily Unavailable</title></head>\r\n"
                                        "<body>\r\n<center><h1>503 Service Temporarily Unavailable</h1></center>\r\n"
                                        "<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";

// What the map's log category said of answers, line by line.
inline QStringList mapLines(const LogCapture &log)
{
    static const QRegularExpression answers(QStringLiteral("^zuvel\\.platform\\.map: a map tile answer "));
    return log.text().split(u'\n').filter(answers);
}

// What it said of the server as a whole.
inline QStringList serverLines(const LogCapture &log)
{
    static const QRegularExpression server(QStringLiteral("^zuvel\\.platform\\.map: the map tile server "));
    return log.text().split(u'\n').filter(server);
}
