#pragma once

#include "support/CompressedBodies.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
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

// Hostile tiles: what a tile server may send in place of a tile.

// The opening of an SVG document of a tile's size; "</svg>" closes it.
inline const QByteArray svgTileStart = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\">"
                                       "<rect width=\"256\" height=\"256\" fill=\"#3a7\"/>";

// A PNG chunk: length, type, data and the CRC of type and data.
inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    const auto bigEndian = [&chunk](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += char(value >> shift);
    };
    bigEndian(quint32(data.size()));
    chunk += type + data;
    bigEndian(crc32(type + data));
    return chunk;
}

// A progressive JPEG of image whose last scan comes extraScans times more:
// each scan is one more pass over the whole picture.
inline QByteArray jpegWithScans(const QImage &image, qsizetype extraScans)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.size() - 2;
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(extraScans) + jpeg.mid(end);
}
