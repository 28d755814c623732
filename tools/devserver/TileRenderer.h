#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <array>
#include <optional>

class DemoMap;

// Draws the demo map as standard XYZ tiles (Web Mercator, 256 pixels): sea
// and land, the service zones as they are checked (the part of each zone on
// land), the main roads and the names of towns, districts, zones, places and
// roads, placed once per zoom level so that no two overlap and every tile
// draws its share of the same layout. Beyond the demo area a tile shows a
// hatched ground.
//
// Thread-safe: the map is copied, projected, at construction; rendering only
// reads it, and the label layout of a zoom level is made once, under a lock.
// Needs a QGuiApplication for its fonts (the offscreen platform will do).
class TileRenderer
{
    Q_DISABLE_COPY_MOVE(TileRenderer)

public:
    static constexpr int TileSize = 256;
    static constexpr int MinimumZoom = 8;
    static constexpr int MaximumZoom = 19;

    explicit TileRenderer(const DemoMap &map);

    // Whether there is such a tile: a zoom within the limits, numbers within
    // the world, and the tile touching the demo area.
    [[nodiscard]] bool hasTile(int z, int x, int y) const;
    [[nodiscard]] QImage render(int z, int x, int y) const;

private:
    enum class LabelKind { Town, Sea, Zone, District, Place, Road, ZoneCode };
    struct Label
    {
        LabelKind kind;
        QString text;
        QString secondLine;  // a zone's code
        QPointF anchor;      // world pixels at the zoom: the centre, or a place's point
        double angle = 0;    // degrees, for road names
        bool textLeft = false; // a place's name left of its point
        QRectF box;          // world pixels covered, halo included
    };
    struct ZoneShape
    {
        QString name;
        QString code;
        QList<QPolygonF> parts; // world units
        QPointF centre;
    };
    struct RoadLine
    {
        QString name;
        int kind; // 0 motorway, 1 primary, 2 secondary
        QPolygonF points;
    };
    struct Named
    {
        QString text;
        QPointF point; // world units
        int minZoom;
        int maxZoom;
    };

    [[nodiscard]] static QFont labelFont(LabelKind kind, int z);
    const QList<Label> &labelsAt(int z) const;
    [[nodiscard]] QList<Label> layOutLabels(int z) const;

    QRectF m_area; // world units; empty when the seed has no map
    QList<QPolygonF> m_land;
    QList<ZoneShape> m_zones;
    QList<RoadLine> m_roads;
    QList<Named> m_towns;
    QList<Named> m_seas;
    QList<Named> m_districts;
    QList<Named> m_places;

    mutable QMutex m_labelsLock;
    mutable std::array<std::optional<QList<Label>>, MaximumZoom + 1> m_labels;
};
