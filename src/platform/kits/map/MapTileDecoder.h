#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QtGlobal>

#include <atomic>

// Turns a tile's bytes into a picture, within bounds kept by the image
// libraries themselves as they decode: no parser of our own reads the bytes
// first, so none can read them differently from the library that draws them.
//
// A tile is a PNG (libpng) or a JPEG (libjpeg), told by its first bytes and
// decoded by that library alone; anything else is no tile. Neither may hold
// more than maximumTileBytes, nor claim more than maximumTileSide pixels a
// side (checked on the library's own reading of the header, before any
// pixel is made). A JPEG is read through at most maximumJpegScans scans,
// each one more pass over the whole picture, counted by the library as it
// reads them; the first scan past the cap ends the decode. A PNG is read
// only as far as its rows go, with every chunk but its palette and
// transparency skipped unread (text and profiles may inflate a thousand
// times). A tile any of whose pixels did not come is no tile; one whose
// every pixel came is drawn without its end (a PNG's IEND, a JPEG's end
// marker), as Qt draws it. A picture whose bytes ran out before the
// library was done is told apart (CutShort) from one that is broken
// (Unreadable): the network may have cut the one, not the other.
//
// Within every bound of size and scans a picture may still cost seconds of
// processor time (an arithmetic-coded JPEG whose every coefficient is
// large, its scans repeated; a PNG row whose bytes are 2 MiB of empty
// deflate blocks), so the work itself is bounded too: the decoding
// thread's own processor time, checked between the library's steps and as
// libpng is fed the bytes it inflates, may not pass workBudgetNs() of the
// picture's size.
//
// The decode is pure and synchronous; it stops, with no picture, as soon as
// it sees abandon set (checked between rows, as libpng is fed, and between
// the library's steps through its scans), so a worker that is asked to stop
// does so at once.
class MapTileDecoder
{
public:
    // Larger pictures are no map tiles.
    static constexpr int maximumTileSide = 1024;
    // A progressive JPEG of an ordinary encoder has about ten.
    static constexpr int maximumJpegScans = 64;
    // The loader takes no larger answer.
    static constexpr qint64 maximumTileBytes = qint64(2) << 20;

    // The processor time a picture of width × height pixels may take to
    // decode: 40 ms and 300 ns a pixel, 60 ms for a tile of 256 px and
    // 355 ms for one of 1,024 px. The slowest honest tiles measured take a
    // seventh of that or less (figures at the definition); a picture
    // crafted to cost seconds stops there.
    [[nodiscard]] static qint64 workBudgetNs(int width, int height);

    enum class Refusal {
        None,         // decoded
        NotPngOrJpeg, // by its first bytes
        TooManyBytes, // over maximumTileBytes
        TooLarge,     // a side of more than maximumTileSide pixels
        TooManyScans, // a JPEG past maximumJpegScans
        TooMuchWork,  // past workBudgetNs() of processor time
        Unreadable,   // the library refused it: broken, or a kind it does not draw
        CutShort,     // the bytes ended before the picture did
        Abandoned,    // abandon was set
    };

    struct Result
    {
        // Format_RGB32, or Format_ARGB32_Premultiplied when it has alpha;
        // null unless refusal is None.
        QImage image;
        Refusal refusal = Refusal::Unreadable;
        // Of a JPEG, the scans the library began reading.
        int scans = 0;
        // The bytes the library took in.
        qint64 bytesRead = 0;
        // The processor time the decoding thread spent on it.
        qint64 workNs = 0;
    };

    // "png" or "jpeg" by the first bytes of a tile; empty for anything else
    // (and for fewer bytes than tell).
    [[nodiscard]] static QByteArray tileFormat(QByteArrayView bytes);

    [[nodiscard]] static Result decode(QByteArrayView bytes, const std::atomic_bool *abandon = nullptr);

    MapTileDecoder() = delete;
};
