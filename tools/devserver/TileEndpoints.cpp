/*
 * Serves GET tiles/{z}/{x}/{y}.png of the demo map: a tile comes from a cache bounded by bytes, or
 * is drawn on worker threads by a shared TileRenderer. m_waiting maps a tile's key to the
 * responders waiting for it, so concurrent requests for one tile share one drawing; an entry
 * exists from the start of a drawing until its result arrives, and no new drawing starts while
 * MaxTilesInWork are in work.
 */
#include "TileEndpoints.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include "TileRenderer.h"

using namespace Qt::StringLiterals;

namespace {

HttpResponse plain(int status, const QByteArray &text)
{
    return HttpResponse{status, "text/plain; charset=utf-8", text + '\n'};
}

struct TileAddress
{
    int z = 0;
    int x = 0;
    int y = 0;
};

// "{z}/{x}/{y}.png", the numbers as digits only: no sign, no leading zeros.
std::optional<TileAddress> tileAddress(const QStringList &segments)
{
    // At most seven digits, so 9999999 fits toInt and, being below 2^24, the 24-bit fields of the
    // cache key.
    static const QRegularExpression number(u"\\A(0|[1-9][0-9]{0,6})\\z"_s);
    if (segments.size() != 3 || !segments.at(2).endsWith(u".png"))
        return std::nullopt;
    const QStringList texts{segments.at(0), segments.at(1), segments.at(2).chopped(4)};
    for (const QString &text : texts) {
        if (!number.match(text).hasMatch())
            return std::nullopt;
    }
    return TileAddress{texts.at(0).toInt(), texts.at(1).toInt(), texts.at(2).toInt()};
}

} // namespace

TileEndpoints::TileEndpoints(const DemoMap &map)
    : m_renderer(std::make_shared<const TileRenderer>(map))
    , m_cache(CacheBytes)
{
}

TileEndpoints::~TileEndpoints() = default;

HttpResponse TileEndpoints::tile(const QByteArray &png)
{
    HttpResponse response{200, "image/png", png};
    // Lets clients keep a drawn tile for MaxAgeSeconds.
    response.cacheControl = "public, max-age=" + QByteArray::number(MaxAgeSeconds);
    return response;
}

void TileEndpoints::handle(const HttpRequest &request, const QStringList &segments, const HttpResponder &respond)
{
    if (request.method != "GET")
        return respond(plain(405, "Use GET for map tiles"));
    const std::optional<TileAddress> address = tileAddress(segments);
    if (!address)
        return respond(plain(404, "Map tiles are at tiles/{z}/{x}/{y}.png"));
    const auto [z, x, y] = *address;
    if (!m_renderer->hasTile(z, x, y)) {
        return respond(plain(404, "No tile here: the demo map has zoom levels " + QByteArray::number(TileRenderer::MinimumZoom) + " to "
                                      + QByteArray::number(TileRenderer::MaximumZoom) + " around Muscat only"));
    }

    // z in bits 48 and up, x in 24 to 47, y in 0 to 23: z=3, x=5, y=2 gives 3<<48 | 5<<24 | 2.
    const quint64 key = (quint64(z) << 48) | (quint64(x) << 24) | quint64(y);
    if (const QByteArray *png = m_cache.object(key))
        return respond(tile(*png));
    // The tile is already being drawn: this request waits for that result.
    if (auto waiting = m_waiting.find(key); waiting != m_waiting.end()) {
        waiting->append(respond);
        return;
    }
    if (m_waiting.size() >= MaxTilesInWork)
        return respond(plain(503, "Too many tiles are being drawn; ask again shortly"));

    m_waiting.insert(key, {respond});
    m_workers.run(
        [renderer = m_renderer, z, x, y] {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // A failed encode leaves png empty, which the result handler answers with 500.
            renderer->render(z, x, y).save(&buffer, "PNG");
            return png;
        },
        [this, key](QByteArray png) {
            // The entry is removed before answering, so a later request after a failure starts a
            // new drawing.
            const QList<HttpResponder> waiting = m_waiting.take(key);
            if (png.isEmpty()) {
                for (const HttpResponder &answer : waiting)
                    answer(plain(500, "The tile could not be drawn"));
                return;
            }
            // The cache owns the new copy and counts its size against CacheBytes.
            m_cache.insert(key, new QByteArray(png), png.size());
            for (const HttpResponder &answer : waiting)
                answer(tile(png));
        });
}
