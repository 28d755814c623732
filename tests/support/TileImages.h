#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <optional>

// Map tiles for tests and benchmarks: each tile a plain colour of its own
// (so a test can tell from a pixel which tile is drawn there), a dark frame
// and its numbers in a corner.
inline QColor tileColour(int z, int x, int y)
{
    return QColor::fromRgb((x * 67 + z * 13) % 200 + 40, (y * 89 + z * 29) % 200 + 40, (x * 31 + y * 17 + z * 37) % 200 + 40);
}

inline QByteArray tilePng(int z, int x, int y, int side = 256)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(tileColour(z, x, y));
    QPainter painter(&image);
    painter.setPen(QColor(60, 60, 60));
    painter.drawRect(0, 0, side - 1, side - 1);
    painter.drawText(QRect(6, 4, side - 12, 20), Qt::AlignLeft, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct TilePath
{
    int z = 0;
    int x = 0;
    int y = 0;
};

// The numbers of a ".../<z>/<x>/<y>.png" path.
inline std::optional<TilePath> tilePathOf(const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    if (parts.size() < 3 || !parts.last().endsWith(".png"))
        return std::nullopt;
    bool okZ = false, okX = false, okY = false;
    TilePath tile;
    tile.z = parts.at(parts.size() - 3).toInt(&okZ);
    tile.x = parts.at(parts.size() - 2).toInt(&okX);
    tile.y = parts.last().chopped(4).toInt(&okY);
    if (!okZ || !okX || !okY)
        return std::nullopt;
    return tile;
}
