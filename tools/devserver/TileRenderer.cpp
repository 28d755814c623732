/*
 * Turns the demo map into Web Mercator tiles. The constructor projects land, zones, roads and
 * names into world units once, keeps only the land part of each zone, and gives each zone a label
 * point at the centroid of its largest piece. render paints one tile from back to front: hatched
 * ground, the sea or land background, land, zones, road casings, road fills, then labels. Geometry
 * is cut to a margin around the tile before it is drawn. Labels come from labelsAt, which lays out
 * a whole zoom level once and keeps it, so neighbouring tiles each draw their share of the same
 * layout without overlaps.
 */
#include "TileRenderer.h"

#include <QFontMetricsF>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "DemoMap.h"

using namespace Qt::StringLiterals;

namespace {

// World units: the Web Mercator square is 1 by 1, x eastwards from 180° W,
// y southwards from 85.05° N.
QPointF world(double lat, double lon)
{
    // The clamp keeps s away from ±1, where the log would be infinite; at the clamped latitude y
    // is 0 or 1, the edges of the square. For example, latitude 0 and longitude 0 give s = 0 and
    // the point (0.5, 0.5).
    const double s = std::sin(qDegreesToRadians(std::clamp(lat, -85.0511287798, 85.0511287798)));
    return QPointF((lon + 180.0) / 360.0, 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI));
}

// A GeoPolygon holds latitude in x and longitude in y, as the call to world reads them.
QPolygonF worldPolygon(const GeoPolygon &points)
{
    QPolygonF polygon;
    polygon.reserve(points.size());
    for (const QPointF &point : points)
        polygon.append(world(point.x(), point.y()));
    return polygon;
}

// Pixels across the world at a zoom.
double worldPixels(int z)
{
    // 256 · 2^z, done exactly with ldexp: zoom 8 gives 65,536 pixels and zoom 19 gives
    // 134,217,728.
    return TileRenderer::TileSize * std::ldexp(1.0, z);
}

const QColor OutsideColour(0xE8, 0xE6, 0xE1);
const QColor OutsideHatchColour(0xD8, 0xD4, 0xCB);
const QColor SeaColour(0xAA, 0xD3, 0xDF);
const QColor LandColour(0xF2, 0xEF, 0xE9);
const QColor CoastColour(0x8C, 0xB4, 0xC4);
const QColor ZoneColour(0x0B, 0x5F, 0xA5);
const QColor PlaceColour(0xB0, 0x3A, 0x2E);
const QColor TextColour(0x2B, 0x2B, 0x2B);
const QColor DistrictColour(0x6E, 0x67, 0x5C);
const QColor SeaTextColour(0x3C, 0x74, 0x8E);
const QColor RoadTextColour(0x4A, 0x44, 0x3A);
const QColor HaloColour(255, 255, 255, 225);

struct RoadStyle
{
    QColor fill;
    QColor casing;
    int firstNamedZoom;
};
// Indexed by RoadLine::kind. The third field is the first zoom at which layOutLabels names a road
// of that kind.
const RoadStyle RoadStyles[] = {
    {QColor(0xF6, 0xB2, 0x6B), QColor(0xC2, 0x7C, 0x36), 13}, // motorway
    {QColor(0xFC, 0xD6, 0x8A), QColor(0xC4, 0xA0, 0x55), 14}, // primary
    {QColor(0xFF, 0xFF, 0xFF), QColor(0xB9, 0xB1, 0xA4), 15}, // secondary
};

// The width of a road's fill in pixels at a zoom; 0 hides the road.
double roadWidth(int kind, int z)
{
    // One row per road kind, in RoadStyles' order, and one column per zoom from MinimumZoom to
    // MaximumZoom.
    static const double widths[][TileRenderer::MaximumZoom - TileRenderer::MinimumZoom + 1] = {
        // zoom 8    9   10   11   12   13   14   15   16   17   18   19
        {1.0, 1.2, 1.6, 2.2, 3.0, 4.0, 5.5, 7.5, 10, 14, 19, 26},
        {0.6, 0.8, 1.2, 1.6, 2.4, 3.2, 4.5, 6.5, 9, 12, 17, 23},
        {0.0, 0.0, 0.0, 1.0, 1.5, 2.2, 3.2, 5.0, 7, 10, 14, 19},
    };
    // Zooms outside the limits use the nearest column. For example, a primary road (row 1) at zoom
    // 14 reads column 6 and is 4.5 pixels wide. The zeros of the last row hide secondary roads
    // below zoom 11.
    return widths[kind][std::clamp(z, TileRenderer::MinimumZoom, TileRenderer::MaximumZoom) - TileRenderer::MinimumZoom];
}

// The part of a polygon inside a rectangle (Sutherland–Hodgman). Cut edges
// run along the rectangle, which the caller keeps outside what is seen.
QPolygonF clipPolygon(const QPolygonF &polygon, const QRectF &rect)
{
    // The polygon is cut by each edge of the rectangle in turn, and the loop stops early once
    // nothing is left.
    QPolygonF out = polygon;
    for (int edge = 0; edge < 4 && !out.isEmpty(); ++edge) {
        const QPolygonF in = out;
        out.clear();
        auto inside = [&](const QPointF &p) {
            switch (edge) {
            case 0: return p.x() >= rect.left();
            case 1: return p.x() <= rect.right();
            case 2: return p.y() >= rect.top();
            default: return p.y() <= rect.bottom();
            }
        };
        // This is called only when the two points lie on opposite sides of the edge, so the
        // divisor is never zero. For example, with the left edge at 0, a = (-10, 5) and b = (10,
        // 15) give t = 0.5 and the point (0, 10).
        auto crossing = [&](const QPointF &a, const QPointF &b) {
            double t = 0;
            switch (edge) {
            case 0: t = (rect.left() - a.x()) / (b.x() - a.x()); break;
            case 1: t = (rect.right() - a.x()) / (b.x() - a.x()); break;
            case 2: t = (rect.top() - a.y()) / (b.y() - a.y()); break;
            default: t = (rect.bottom() - a.y()) / (b.y() - a.y()); break;
            }
            return a + t * (b - a);
        };
        // Each edge runs from the previous point to the current one; the first point's previous is
        // the last, so the ring is closed. Going in adds the crossing and the point, staying in
        // adds the point, going out adds only the crossing, and staying out adds nothing.
        for (qsizetype i = 0; i < in.size(); ++i) {
            const QPointF &current = in.at(i);
            const QPointF &previous = in.at((i + in.size() - 1) % in.size());
            if (inside(current)) {
                if (!inside(previous))
                    out.append(crossing(previous, current));
                out.append(current);
            } else if (inside(previous)) {
                out.append(crossing(previous, current));
            }
        }
    }
    return out;
}

// The pieces of a line inside a rectangle (Liang–Barsky on each segment).
QList<QPolygonF> clipPolyline(const QPolygonF &line, const QRectF &rect)
{
    // Each segment is a + t·d for t in [0, 1]. Edges with p < 0 raise t0 (entering) and edges with
    // p > 0 lower t1 (leaving); a segment parallel to an edge is kept only if it starts on the
    // inner side of that edge.
    QList<QPolygonF> pieces;
    bool joined = false; // the last piece ends where the next segment starts
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF d = line.at(i) - a;
        const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
        const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
        double t0 = 0, t1 = 1;
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                visible = q[k] >= 0;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            visible = t0 <= t1;
        }
        if (!visible) {
            joined = false;
            continue;
        }
        // A visible part that starts at its segment's start, right after a part that reached its
        // own end, continues the same piece. For example, with the rectangle (0, 0, 100, 100), the
        // line (-10, 50), (10, 50), (10, 300) gives the single piece (0, 50), (10, 50), (10, 100).
        if (joined && t0 == 0)
            pieces.last().append(a + t1 * d);
        else
            pieces.append(QPolygonF{a + t0 * d, a + t1 * d});
        joined = t1 == 1;
    }
    return pieces;
}

// The shoelace formula, signed: the sign follows the ring's orientation. j trails i and starts at
// the last point, so the closing edge is counted.
double polygonArea(const QPolygonF &polygon)
{
    double twice = 0;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        twice += polygon.at(j).x() * polygon.at(i).y() - polygon.at(i).x() * polygon.at(j).y();
    return twice / 2;
}

// The area-weighted centroid of the ring. A ring with next to no area falls back to the centre of
// its bounding box, which avoids dividing by a near-zero area.
QPointF centroid(const QPolygonF &polygon)
{
    const double area = polygonArea(polygon);
    if (std::abs(area) < 1e-18)
        return polygon.boundingRect().center();
    double x = 0, y = 0;
    for (qsizetype i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const double cross = polygon.at(j).x() * polygon.at(i).y() - polygon.at(i).x() * polygon.at(j).y();
        x += (polygon.at(j).x() + polygon.at(i).x()) * cross;
        y += (polygon.at(j).y() + polygon.at(i).y()) * cross;
    }
    return QPointF(x / (6 * area), y / (6 * area));
}

// The path is stroked first with a 3-pixel halo and then filled, so the halo shows only around the
// glyph edges. Both use the same path, so they line up exactly.
void drawHaloText(QPainter &painter, const QPointF &baseline, const QFont &font, const QString &text, const QColor &colour)
{
    QPainterPath path;
    path.addText(baseline, font, text);
    painter.strokePath(path, QPen(HaloColour, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, colour);
}

} // namespace

TileRenderer::TileRenderer(const DemoMap &map)
{
    // With an invalid area, m_area stays empty: hasTile then refuses every tile and render draws
    // only hatched ground.
    const GeoBox &area = map.area();
    if (area.isValid())
        m_area = QRectF(world(area.north, area.west), world(area.south, area.east));

    // All land polygons go into one path with the winding rule, so overlapping polygons join into
    // one shape for the zone intersections below.
    QPainterPath land;
    land.setFillRule(Qt::WindingFill);
    for (const GeoPolygon &polygon : map.land()) {
        m_land.append(worldPolygon(polygon));
        land.addPolygon(m_land.last());
        land.closeSubpath();
    }

    // A zone is checked on land only, so it is drawn so. Paths are cut in
    // pixels of zoom 14, where the clipper's tolerances are far below a pixel.
    const QTransform up = QTransform::fromScale(worldPixels(14), worldPixels(14));
    const QTransform down = up.inverted();
    // The land is mapped to zoom-14 pixels once and reused for every zone.
    const QPainterPath landPixels = up.map(land);
    for (const Zone &zone : map.zones()) {
        ZoneShape shape{zone.name, zone.code, {}, {}};
        QPainterPath zonePath;
        zonePath.addPolygon(worldPolygon(zone.polygon));
        zonePath.closeSubpath();
        // A map without land polygons keeps each zone whole.
        const QPainterPath onLand = map.land().isEmpty() ? up.map(zonePath) : up.map(zonePath).intersected(landPixels);
        double largest = 0;
        // simplified merges overlaps, and toFillPolygons splits the result into separate polygons,
        // each mapped back to world units. Part size is measured in zoom-14 pixels, and the label
        // centre is the centroid of the largest part.
        for (const QPolygonF &part : onLand.simplified().toFillPolygons()) {
            shape.parts.append(down.map(part));
            const double size = std::abs(polygonArea(part));
            if (size > largest) {
                largest = size;
                shape.centre = centroid(shape.parts.last());
            }
        }
        // A zone with no part on land is dropped, so it is neither drawn nor labelled.
        if (!shape.parts.isEmpty())
            m_zones.append(shape);
    }

    static const QStringList kinds = {u"motorway"_s, u"primary"_s, u"secondary"_s};
    // kind is the road's position in kinds: motorway 0, primary 1, secondary 2, matching
    // RoadStyles and the widths table. The stable sort keeps the map's order within each kind.
    for (const Road &road : map.roads())
        m_roads.append(RoadLine{road.name, int(kinds.indexOf(road.kind)), worldPolygon(road.points)});
    // Lesser roads first, so the greater ones are drawn over them.
    std::stable_sort(m_roads.begin(), m_roads.end(), [](const RoadLine &a, const RoadLine &b) { return a.kind > b.kind; });

    // Labels with the style "sea" become sea names; every other style goes with the towns.
    for (const MapLabel &label : map.labels())
        (label.style == u"sea" ? m_seas : m_towns).append(Named{label.text, world(label.lat, label.lon), label.minZoom, label.maxZoom});
    // District names are upper-cased and shown from zoom 12 to 15.
    for (const District &district : map.districts())
        m_districts.append(Named{district.name.toUpper(), world(district.lat, district.lon), 12, 15});
    for (const Place &place : map.places()) {
        // Places that are roads, or lie outside the demo area, are left out. The rest show from
        // their own minZoom up to the top zoom.
        if (!place.isRoad() && area.contains(place.lat, place.lon))
            m_places.append(Named{place.name, world(place.lat, place.lon), place.minZoom, MaximumZoom});
    }
}

bool TileRenderer::hasTile(int z, int x, int y) const
{
    if (z < MinimumZoom || z > MaximumZoom || m_area.isEmpty())
        return false;
    // There are 2^z tiles along each side; the shift is done in 64 bits.
    const qint64 count = qint64(1) << z;
    if (x < 0 || y < 0 || x >= count || y >= count)
        return false;
    // The tile in world units. For example, z = 8, x = 128, y = 96 gives the square at (0.5,
    // 0.375) with sides of 1/256.
    const QRectF tile(double(x) / double(count), double(y) / double(count), 1.0 / double(count), 1.0 / double(count));
    return tile.intersects(m_area);
}

namespace {

// The margin added around a label's text in its box, for the halo.
constexpr double Halo = 2.5;
constexpr double PlaceDotRadius = 3.5;
constexpr double PlaceTextGap = 4;

} // namespace

// Sizes are in pixels, and layOutLabels and render ask for the same kind and zoom, so the boxes
// measured for layout match the text that is drawn.
QFont TileRenderer::labelFont(LabelKind kind, int z)
{
    QFont font;
    font.setFamilies({u"DejaVu Sans"_s});
    font.setStyleStrategy(QFont::PreferAntialias);
    switch (kind) {
    case LabelKind::Town:
        font.setPixelSize(z >= 10 ? 16 : 14);
        font.setBold(true);
        break;
    case LabelKind::Sea:
        font.setPixelSize(14);
        font.setItalic(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        break;
    case LabelKind::Zone:
        font.setPixelSize(12);
        font.setBold(true);
        break;
    case LabelKind::District:
        font.setPixelSize(11);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        break;
    case LabelKind::Place:
        font.setPixelSize(12);
        break;
    case LabelKind::Road:
        font.setPixelSize(11);
        break;
    case LabelKind::ZoneCode:
        font.setPixelSize(10);
        font.setBold(true);
        break;
    }
    return font;
}

// Work is done in world pixels at z, which do not depend on any one tile. Order is priority: seas,
// towns, zones, places, districts, then roads. Each label claims its space, and a later one that
// would overlap is dropped.
QList<TileRenderer::Label> TileRenderer::layOutLabels(int z) const
{
    const double scale = worldPixels(z);
    const QRectF area(m_area.topLeft() * scale, m_area.bottomRight() * scale);
    QList<Label> placed;
    // A box grown by 3 pixels on each side must meet no placed box, so labels stay at least 3
    // pixels apart.
    auto fits = [&](const QRectF &box) {
        const QRectF spaced = box.adjusted(-3, -3, 3, 3);
        return std::none_of(placed.cbegin(), placed.cend(), [&](const Label &other) { return other.box.intersects(spaced); });
    };
    // Labels anchored outside the demo area are skipped. A second line widens the box to the wider
    // of the two lines and adds its height.
    auto centred = [&](LabelKind kind, const QString &text, const QString &secondLine, const QPointF &point) {
        const QPointF anchor = point * scale;
        if (!area.contains(anchor))
            return;
        const QFontMetricsF metrics(labelFont(kind, z));
        double width = metrics.horizontalAdvance(text);
        double height = metrics.height();
        if (!secondLine.isEmpty()) {
            const QFontMetricsF codeMetrics(labelFont(LabelKind::ZoneCode, z));
            width = std::max(width, codeMetrics.horizontalAdvance(secondLine));
            height += codeMetrics.height();
        }
        // The box is centred on the anchor with the halo on every side. For example, text 80 × 20
        // gives a box 85 × 25 whose corner is 42.5 pixels left of and 12.5 above the anchor.
        const QRectF box(anchor.x() - width / 2 - Halo, anchor.y() - height / 2 - Halo, width + 2 * Halo, height + 2 * Halo);
        if (fits(box))
            placed.append(Label{kind, text, secondLine, anchor, 0, false, box});
    };

    for (const Named &sea : m_seas) {
        if (z >= sea.minZoom && z <= sea.maxZoom)
            centred(LabelKind::Sea, sea.text, {}, sea.point);
    }
    for (const Named &town : m_towns) {
        if (z >= town.minZoom && z <= town.maxZoom)
            centred(LabelKind::Town, town.text, {}, town.point);
    }
    // Zones are named from zoom 10 to 16, with their code as a second line from zoom 12.
    if (z >= 10 && z <= 16) {
        for (const ZoneShape &zone : m_zones)
            centred(LabelKind::Zone, zone.name, z >= 12 ? zone.code : QString(), zone.centre);
    }
    const QFontMetricsF placeMetrics(labelFont(LabelKind::Place, z));
    for (const Named &place : m_places) {
        if (z < place.minZoom)
            continue;
        const QPointF anchor = place.point * scale;
        const double width = placeMetrics.horizontalAdvance(place.text);
        // Half the box height is the larger of the dot radius and half the text height, plus the
        // halo.
        const double half = std::max(PlaceDotRadius, placeMetrics.height() / 2) + Halo;
        const double reach = PlaceDotRadius + PlaceTextGap + width + Halo;
        // The name right of the point, else left of it.
        const QRectF right(anchor.x() - PlaceDotRadius - Halo, anchor.y() - half, reach + PlaceDotRadius + Halo, 2 * half);
        const QRectF left(anchor.x() - reach, anchor.y() - half, reach + PlaceDotRadius + Halo, 2 * half);
        if (fits(right))
            placed.append(Label{LabelKind::Place, place.text, {}, anchor, 0, false, right});
        else if (fits(left))
            placed.append(Label{LabelKind::Place, place.text, {}, anchor, 0, true, left});
    }
    for (const Named &district : m_districts) {
        if (z >= district.minZoom && z <= district.maxZoom)
            centred(LabelKind::District, district.text, {}, district.point);
    }

    // Road names along their segments, upright, repeated along long ones.
    const QFontMetricsF roadMetrics(labelFont(LabelKind::Road, z));
    // Walked backwards, so motorways claim space before primary roads, and primary roads before
    // secondary ones.
    for (auto it = m_roads.crbegin(); it != m_roads.crend(); ++it) {
        const RoadLine &road = *it;
        if (z < RoadStyles[road.kind].firstNamedZoom)
            continue;
        const double width = roadMetrics.horizontalAdvance(road.name);
        const double height = roadMetrics.height();
        // The spacing is at least 500 pixels, or four name widths if that is more. It is both the
        // step between repeats and the least distance between two copies of one road's name.
        const double spacing = std::max(500.0, 4 * width);
        QList<QPointF> named; // where this road's name already is
        for (qsizetype i = 1; i < road.points.size(); ++i) {
            const QPointF a = road.points.at(i - 1) * scale;
            const QPointF b = road.points.at(i) * scale;
            const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
            // A name sits on a single segment, never across a bend, so a segment shorter than the
            // name plus 40 pixels gets none.
            if (length < width + 40)
                continue;
            // The angle is folded into [-90, 90] so text is never upside down; for example, 135°
            // becomes -45°.
            double angle = qRadiansToDegrees(std::atan2(b.y() - a.y(), b.x() - a.x()));
            if (angle > 90)
                angle -= 180;
            else if (angle < -90)
                angle += 180;
            const QRectF upright(-width / 2 - Halo, -height / 2 - Halo, width + 2 * Halo, height + 2 * Halo);
            // The bounding rectangle of the turned box, which is larger than the text for slanted
            // names.
            const QRectF turned = QTransform().rotate(angle).mapRect(upright);
            // Names are spread at (k + 0.5)/count along the segment. For example, a 1,200-pixel
            // segment with a spacing of 500 gets two, at 300 and 900 pixels.
            const int count = std::max(1, int(length / spacing));
            for (int k = 0; k < count; ++k) {
                const QPointF anchor = a + (b - a) * ((k + 0.5) / count);
                const QRectF box = turned.translated(anchor);
                // This counts copies already placed on earlier segments of the same road too.
                const bool repeated = std::any_of(named.cbegin(), named.cend(), [&](const QPointF &other) {
                    return std::hypot(other.x() - anchor.x(), other.y() - anchor.y()) < spacing;
                });
                if (repeated || !area.contains(anchor) || !fits(box))
                    continue;
                placed.append(Label{LabelKind::Road, road.name, {}, anchor, angle, false, box});
                named.append(anchor);
            }
        }
    }
    return placed;
}

// The lock makes a zoom's layout happen once; a thread that asks for it meanwhile waits and then
// shares the result.
const QList<TileRenderer::Label> &TileRenderer::labelsAt(int z) const
{
    const QMutexLocker locker(&m_labelsLock);
    // render calls this only after hasTile has kept z within 8 to 19, inside the array of
    // MaximumZoom + 1 entries.
    std::optional<QList<Label>> &labels = m_labels.at(size_t(z));
    if (!labels)
        labels = layOutLabels(z);
    // Never changed once made, so it may be read after the lock is gone.
    return *labels;
}

QImage TileRenderer::render(int z, int x, int y) const
{
    // The whole tile is hatched first, so a tile with no map returns just this ground.
    QImage image(TileSize, TileSize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), OutsideColour);
    painter.fillRect(image.rect(), QBrush(OutsideHatchColour, Qt::BDiagPattern));
    if (!hasTile(z, x, y))
        return image;

    const double scale = worldPixels(z);
    // The tile's top-left corner in world pixels; for example, z = 10, x = 650, y = 440 gives
    // (166400, 112640).
    const QPointF origin(double(x) * TileSize, double(y) * TileSize);
    const QRectF tileWorld(origin / scale, QSizeF(TileSize, TileSize) / scale);
    // Geometry is cut a little beyond the tile, so that cut edges, pens and
    // halos stay out of sight.
    const QRectF bounds(-64, -64, TileSize + 128, TileSize + 128);
    // The same margin in world units, used to skip shapes whose bounding box cannot reach the tile
    // before any clipping is done.
    const QRectF boundsWorld((origin + bounds.topLeft()) / scale, bounds.size() / scale);
    auto toTile = [&](const QPolygonF &polygon) {
        QPolygonF mapped;
        mapped.reserve(polygon.size());
        for (const QPointF &point : polygon)
            mapped.append(point * scale - origin);
        return mapped;
    };

    // The demo area in tile pixels, limited to the margin. Clipping to it keeps everything drawn
    // after it off the hatched ground.
    const QRectF area = QRectF(m_area.topLeft() * scale - origin, m_area.bottomRight() * scale - origin).intersected(bounds);
    painter.setClipRect(area);
    // The area is filled with sea when there are land polygons to draw over it, and with land when
    // there are none.
    painter.fillRect(area, m_land.isEmpty() ? LandColour : SeaColour);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(CoastColour, 1.0));
    painter.setBrush(LandColour);
    for (const QPolygonF &land : m_land) {
        if (!land.boundingRect().intersects(boundsWorld))
            continue;
        const QPolygonF clipped = clipPolygon(toTile(land), bounds);
        // Clipping can leave fewer than three points when a shape only grazes the margin; those
        // are skipped.
        if (clipped.size() >= 3)
            painter.drawPolygon(clipped);
    }

    QColor zoneFill = ZoneColour;
    zoneFill.setAlpha(34);
    QColor zoneLine = ZoneColour;
    zoneLine.setAlpha(190);
    // The zone outline is 1.5 pixels wide below zoom 12, 2 pixels from zoom 12, and 3 pixels from
    // zoom 16.
    painter.setPen(QPen(zoneLine, z >= 16 ? 3.0 : z >= 12 ? 2.0 : 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setBrush(zoneFill);
    for (const ZoneShape &zone : m_zones) {
        for (const QPolygonF &part : zone.parts) {
            if (!part.boundingRect().intersects(boundsWorld))
                continue;
            const QPolygonF clipped = clipPolygon(toTile(part), bounds);
            if (clipped.size() >= 3)
                painter.drawPolygon(clipped);
        }
    }

    // Casings first, then fills, so that crossings join up.
    painter.setBrush(Qt::NoBrush);
    for (int pass = 0; pass < 2; ++pass) {
        for (const RoadLine &road : m_roads) {
            const double width = roadWidth(road.kind, z);
            // A zero width hides the road. Below zoom 11 casings are skipped, so only the fills
            // are drawn.
            if (width <= 0 || (pass == 0 && z < 11) || !road.points.boundingRect().intersects(boundsWorld))
                continue;
            const RoadStyle &style = RoadStyles[road.kind];
            // A casing is 2 pixels wider than its fill, which leaves a 1-pixel edge on each side
            // once the fill is drawn over it.
            painter.setPen(QPen(pass == 0 ? style.casing : style.fill, pass == 0 ? width + 2 : width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            for (const QPolygonF &piece : clipPolyline(toTile(road.points), bounds))
                painter.drawPolyline(piece);
        }
    }

    const QRectF tilePixels(origin, QSizeF(TileSize, TileSize));
    // A label whose box crosses the tile's edge is drawn by each tile it touches, at the same
    // world place, so its pieces meet.
    for (const Label &label : labelsAt(z)) {
        if (!label.box.intersects(tilePixels))
            continue;
        const QPointF at = label.anchor - origin;
        const QFont font = labelFont(label.kind, z);
        const QFontMetricsF metrics(font);
        switch (label.kind) {
        case LabelKind::Place: {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(PlaceColour);
            painter.drawEllipse(at, PlaceDotRadius, PlaceDotRadius);
            const double width = metrics.horizontalAdvance(label.text);
            const double left = label.textLeft ? at.x() - PlaceDotRadius - PlaceTextGap - width : at.x() + PlaceDotRadius + PlaceTextGap;
            // The baseline is put (ascent − descent)/2 below the point, so the text is centred on
            // the dot's height.
            drawHaloText(painter, QPointF(left, at.y() + (metrics.ascent() - metrics.descent()) / 2), font, label.text, TextColour);
            break;
        }
        case LabelKind::Road: {
            painter.save();
            painter.translate(at);
            painter.rotate(label.angle);
            const double width = metrics.horizontalAdvance(label.text);
            // The text is drawn in a frame turned about the anchor, centred along its length.
            drawHaloText(painter, QPointF(-width / 2, (metrics.ascent() - metrics.descent()) / 2), font, label.text, RoadTextColour);
            painter.restore();
            break;
        }
        default: {
            const QColor colour = label.kind == LabelKind::Sea ? SeaTextColour
                                : label.kind == LabelKind::District ? DistrictColour
                                : label.kind == LabelKind::Zone ? ZoneColour
                                                                : TextColour;
            const QFontMetricsF codeMetrics(labelFont(LabelKind::ZoneCode, z));
            // The one or two lines are stacked and centred on the anchor: the name's baseline is
            // at top + ascent, and the code sits below the name's full height.
            const double height = metrics.height() + (label.secondLine.isEmpty() ? 0 : codeMetrics.height());
            const double top = at.y() - height / 2;
            drawHaloText(painter, QPointF(at.x() - metrics.horizontalAdvance(label.text) / 2, top + metrics.ascent()), font, label.text, colour);
            if (!label.secondLine.isEmpty())
                drawHaloText(painter, QPointF(at.x() - codeMetrics.horizontalAdvance(label.secondLine) / 2, top + metrics.height() + codeMetrics.ascent()),
                             labelFont(LabelKind::ZoneCode, z), label.secondLine, colour);
            break;
        }
        }
    }
    // Painting ends before the image is returned, so no painter is still active on it.
    painter.end();
    return image;
}
