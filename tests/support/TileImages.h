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
    return QColor::fromRgb((x * 67 + z * 13) % 200 + 40, (y * 89 + z * 29) % 200 + 40,
                           (x * 31 + y * 17 + z * 37) % 200 + 40);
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

// image in format, as Qt's writer writes it.
inline QByteArray imageAs(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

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

// The same with its last scan repeated as often as fits in bytes: some
// 170,000 scans in 2 MiB for a plain tile of 256 pixels.
inline QByteArray jpegWithScansUpTo(const QImage &image, qint64 bytes)
{
    const QByteArray once = jpegWithScans(image, 0);
    const qsizetype scan = jpegWithScans(image, 1).size() - once.size();
    return jpegWithScans(image, (bytes - once.size()) / scan);
}

// A plain picture of side × side pixels, a tile's green.
inline QImage plainImage(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(90, 160, 120));
    return image;
}

// A PNG of one pixel whose header, check sum and all, claims side × side
// pixels.
inline QByteArray pngClaiming(quint32 side)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::white);
    QByteArray bytes = imageAs(one, "png");
    // The signature (8 bytes), then the header chunk: length (4), "IHDR",
    // width and height (4 each) and more (5), its check sum (4).
    for (const int at : {16, 20}) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(side >> (24 - 8 * i));
    }
    const quint32 sum = crc32(bytes.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char(sum >> (24 - 8 * i));
    return bytes;
}

// A JPEG of a plain tile whose frame header (check sums it has none) claims
// side × side pixels.
inline QByteArray jpegClaiming(quint16 side)
{
    QByteArray bytes = imageAs(plainImage(256), "jpeg");
    // The baseline frame marker, its length (2), precision (1), then
    // height and width (2 each).
    const qsizetype frame = bytes.indexOf("\xFF\xC0");
    for (const qsizetype at : {frame + 5, frame + 7}) {
        bytes[at] = char(side >> 8);
        bytes[at + 1] = char(side & 0xFF);
    }
    return bytes;
}

// A picture of random colours, the same for a seed: its JPEG codes many
// 0xFF bytes.
QImage noiseImage(int side, quint32 seed = 1);

// A progressive JPEG of image in exactly scans scans (4 to 66), made by
// libjpeg's own encoder, each scan a step the standard allows: the DC of
// all three components, the luma's AC coefficients in scans − 3 bands, then
// each chroma's in one.
QByteArray progressiveJpeg(const QImage &image, int scans);

// How a crafted JPEG's coefficients are coded and in which scans.
enum class JpegCoding {
    Huffman,
    Arithmetic
};
enum class JpegScript {
    Sequential,  // one scan of every coefficient
    Progressive, // the DC, then every AC coefficient in one scan
    Refining,    // the DC, every AC coefficient but its last bit, then that bit
};

// A grey JPEG of side × side pixels made by libjpeg's own encoder from its
// coefficients, every one quantised by 1: each block's DC 0 and every AC
// coefficient ac (up to 1,023 Huffman-coded; up to 32,767 arithmetic-coded,
// where 4,097 is some 26 binary decisions of the decoder). A restart marker comes
// every restartInterval blocks (0: none). The script's last scan then comes
// again, as the same bytes, until there are scans scans or as many as fit in
// maximumBytes: the library warns of a progression that goes back and
// decodes each once more.
QByteArray coefficientJpeg(int side, int ac, JpegCoding coding, JpegScript script, int restartInterval = 0,
                           int scans = 0, qint64 maximumBytes = qint64(2) << 20);

// jpeg with some count bytes more before its first scan: its first
// Huffman or quantisation table segment again and again, markers the
// library reads one by one.
QByteArray withTablesAgain(const QByteArray &jpeg, qint64 count);

// jpeg with stray bytes between its frame header and the segment after
// it, which a decoder skips (libjpeg with a warning): by default FF 00 00 00,
// which a walk over the segments may read as a marker of length 0.
QByteArray withStrayBytesAfterFrame(const QByteArray &jpeg,
                                    QByteArrayView stray = QByteArrayView("\xFF\x00\x00\x00", 4));

// jpeg with a fill byte before the first coded 0xFF of its scans (FF 00
// written FF FF 00, which codes the same); empty when they code none.
QByteArray withFillByteInCodedData(const QByteArray &jpeg);

// image as an interlaced (Adam7) PNG of RGBA, 8 or 16 bits a sample, which
// Qt's writer does not make.
QByteArray interlacedPng(const QImage &image, int bitsPerSample = 8);

// A PNG of image (RGB) whose one zlib stream holds its rows,
// then at least extraBytes zero bytes more (1 GB from about 1 MB), in IDAT
// chunks of 64 KiB.
QByteArray pngWithZerosAfterRows(const QImage &image, qint64 extraBytes);

// A PNG of image (RGB) whose zlib stream holds, between the first byte of
// its first row and the rest, as many empty deflate blocks as fit in
// maximumBytes, each in codes of its own (some 30 bytes that make the
// inflater build its tables anew): libpng inflates them all for that one
// row.
QByteArray pngWithEmptyBlocksInARow(const QImage &image, qint64 maximumBytes = qint64(2) << 20);

// png with chunks added after its header (before its rows) or before its
// end (after its rows).
QByteArray pngWithChunksAfterHeader(const QByteArray &png, const QByteArray &chunks);
QByteArray pngWithChunksBeforeEnd(const QByteArray &png, const QByteArray &chunks);

// count zTXt chunks, each of some 7.6 KB that inflates to 7.9 MB of blanks.
QByteArray compressedTextChunks(int count);

// A tile for a table of the decoder's work, named.
struct WorkTile
{
    const char *name;
    QByteArray bytes;
    // Left to run, it would cost far more than its work budget (seconds).
    bool costly = false;
};

// Honest tiles that cost the most to decode, at each bound: JPEGs of noise
// of 256, 512 and 1,024 px, baseline and in 64 scans; PNGs of 1,024 px of
// every colour type, 8 and 16 bits, interlaced or not.
QList<WorkTile> heaviestHonestTiles();

// Tiles crafted to cost the decoder work within every bound of size and
// scans: arithmetic-coded progressive JPEGs whose every coefficient is
// large, their last scan again and again (first scans, refinement scans,
// a restart marker after every block), the same Huffman-coded, a tile
// with 2 MiB of markers, and PNGs one of whose rows carries some 2 MiB of
// empty deflate blocks (at 256 px, and at 1,024 × 15 px: fewer rows than
// the decoder's steps between two looks at the clock).
QList<WorkTile> workBombTiles();
