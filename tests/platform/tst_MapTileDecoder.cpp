#include "platform/kits/map/MapTileDecoder.h"
#include "support/CompressedBodies.h"
#include "support/ThreadCpuTime.h"
#include "support/TileImages.h"

#include <QBuffer>
#include <QImageReader>
#include <QTest>

#include <atomic>

Q_DECLARE_METATYPE(MapTileDecoder::Refusal)

namespace {

using Refusal = MapTileDecoder::Refusal;

// The picture as Qt's own readers draw it, in the format a tile is drawn in.
QImage drawnByQt(const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Noise with every alpha from 0 to 255, of a side that leaves some of
// Adam7's passes short.
QImage translucentImage(int side)
{
    QImage image = noiseImage(side, 7).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = (line[x] & 0xFFFFFFu) | quint32((x * 7 + y * 3) % 256) << 24;
    }
    return image;
}

// Where the header of a JPEG's nth scan ends.
qint64 scanHeaderEnd(const QByteArray &jpeg, int nth)
{
    qsizetype at = -1;
    for (int i = 0; i < nth; ++i)
        at = jpeg.indexOf("\xFF\xDA", at + 1);
    return at + 2 + (quint8(jpeg.at(at + 2)) << 8 | quint8(jpeg.at(at + 3)));
}

constexpr int unchecked = -1;

} // namespace

class tst_MapTileDecoder : public QObject
{
    Q_OBJECT
private slots:
    // Each way a bound could be fooled, and the tiles the bounds must let
    // through. Each row says what the decoder makes of the bytes (a picture,
    // the same as Qt's readers draw, or why none) and how far the library
    // read: the scans it began, the bytes it took in.
    void boundsAreTheLibrarys_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("abandon");
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<QImage>("drawn"); // null when refused
        QTest::addColumn<int>("mostScans");
        QTest::addColumn<qint64>("mostBytesRead");

        const QImage noise = noiseImage(256);
        const QByteArray tile = tilePng(3, 1, 2);
        const QImage tileDrawn = drawnByQt(tile);
        const auto row = [](const char *name, const QByteArray &bytes, Refusal refusal, const QImage &drawn,
                            int mostScans = unchecked, qint64 mostBytesRead = unchecked) {
            QTest::newRow(name) << bytes << false << refusal << drawn << mostScans << mostBytesRead;
        };

        // PNG.
        row("png-tile", tile, Refusal::None, tileDrawn);
        const QImage translucent = translucentImage(37);
        row("png-interlaced-with-alpha", interlacedPng(translucent), Refusal::None,
            translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        row("png-16-bit", imageAs(noise.convertToFormat(QImage::Format_RGBX64), "png"), Refusal::None, noise);
        row("png-palette", imageAs(noise.convertToFormat(QImage::Format_Indexed8), "png"), Refusal::None,
            noise.convertToFormat(QImage::Format_Indexed8).convertToFormat(QImage::Format_RGB32));
        QImage mono(256, 256, QImage::Format_Mono);
        mono.fill(1);
        row("png-1-bit", imageAs(mono, "png"), Refusal::None, mono.convertToFormat(QImage::Format_RGB32));
        row("png-of-1024-px", imageAs(plainImage(1024), "png"), Refusal::None, plainImage(1024));
        // Refused on the header libpng reads (33 bytes), before any pixel.
        row("png-of-1025-px", imageAs(plainImage(1025), "png"), Refusal::Unreadable, {}, unchecked, 33);
        row("png-of-8000-px", imageAs(mono.scaled(8000, 8000), "png"), Refusal::Unreadable, {}, unchecked, 33);
        row("png-header-claims-60000-px", pngClaiming(60000), Refusal::Unreadable, {}, unchecked, 33);
        // Text chunks that inflate to 126 MB: skipped unread before the rows,
        // never reached after them.
        row("png-text-bomb-before-rows", pngWithChunksAfterHeader(tile, compressedTextChunks(16)), Refusal::None,
            tileDrawn);
        row("png-text-bomb-after-rows", pngWithChunksBeforeEnd(tile, compressedTextChunks(16)), Refusal::None,
            tileDrawn, unchecked, tile.size());
        // One zlib stream of the rows and 1 GB of zeros after them (1.2 MB):
        // read only as far as the rows go (197 KB of them, stored as they are).
        const QByteArray zeros = pngWithZerosAfterRows(noise, qint64(1) << 30);
        QVERIFY(zeros.size() > 1'000'000);
        row("png-zlib-bomb-after-rows", zeros, Refusal::None, noise, unchecked, 256 * (1 + 3 * 256) + 64 * 1024);
        // The bytes end before every pixel came: cut short, told from a
        // picture that is broken.
        const QByteArray noisePng = imageAs(noise, "png");
        for (const qsizetype cut : {qsizetype(8), qsizetype(20), qsizetype(37), noisePng.size() / 4,
                                    noisePng.size() / 2, noisePng.size() - 100}) {
            row(QByteArray("png-cut-at-" + QByteArray::number(cut)).constData(), noisePng.left(cut), Refusal::CutShort, {});
        }
        row("png-cut-short", tile.left(tile.size() / 2), Refusal::CutShort, {});
        const QByteArray interlaced = interlacedPng(translucent);
        row("png-interlaced-cut-short", interlaced.left(interlaced.size() * 3 / 4), Refusal::CutShort, {});
        // Broken, whole: a check sum that is wrong, rows that are no zlib
        // stream, a header no PNG may have.
        QByteArray wrongSum = tile;
        wrongSum[29] = char(wrongSum.at(29) ^ 0x55);
        row("png-with-a-wrong-check-sum", wrongSum, Refusal::Unreadable, {});
        const QByteArray header = tile.left(33);
        row("png-rows-not-zlib", header + pngChunk("IDAT", QByteArray(4096, '\xA5')) + pngChunk("IEND", {}),
            Refusal::Unreadable, {});
        QByteArray depth = tile.mid(16, 13);
        depth[8] = 3; // bits a sample
        row("png-of-3-bits-a-sample", tile.left(8) + pngChunk("IHDR", depth) + tile.mid(33), Refusal::Unreadable, {});
        // Every pixel came: drawn, as a JPEG without its end is.
        row("png-without-its-end", tile.chopped(12), Refusal::None, tileDrawn);

        // JPEG.
        const QByteArray baseline = imageAs(noise, "jpeg");
        row("jpeg-baseline", baseline, Refusal::None, drawnByQt(baseline), 1);
        const QByteArray grey = imageAs(noise.convertToFormat(QImage::Format_Grayscale8), "jpeg");
        row("jpeg-grey", grey, Refusal::None, drawnByQt(grey), 1);
        const QByteArray scans64 = progressiveJpeg(noise, MapTileDecoder::maximumJpegScans);
        row("jpeg-progressive-of-64-scans", scans64, Refusal::None, drawnByQt(scans64), 64);
        // Read up to the 65th scan's header, no further.
        const QByteArray scans65 = progressiveJpeg(noise, MapTileDecoder::maximumJpegScans + 1);
        row("jpeg-progressive-of-65-scans", scans65, Refusal::TooManyScans, {}, 65, scanHeaderEnd(scans65, 65));
        row("jpeg-of-1000-repeated-scans", jpegWithScans(plainImage(256), 1000), Refusal::TooManyScans, {}, 65, 4096);
        // Stray bytes between segments, skipped by the library.
        const QByteArray stray = withStrayBytesAfterFrame(baseline);
        row("jpeg-with-stray-bytes", stray, Refusal::None, drawnByQt(stray), 1);
        const QByteArray strayZeros = withStrayBytesAfterFrame(baseline, QByteArray(4, '\0'));
        row("jpeg-with-stray-zeros", strayZeros, Refusal::None, drawnByQt(strayZeros), 1);
        const QByteArray progressiveStray = withStrayBytesAfterFrame(progressiveJpeg(noise, 10));
        row("jpeg-progressive-with-stray-bytes", progressiveStray, Refusal::None, drawnByQt(progressiveStray), 10);
        const qint64 cap = MapTileDecoder::maximumTileBytes;
        row("jpeg-with-stray-bytes-and-170000-scans",
            withStrayBytesAfterFrame(jpegWithScansUpTo(plainImage(256), cap - 4)), Refusal::TooManyScans, {}, 65, 4096);
        row("jpeg-of-1024-px-with-stray-bytes-and-many-scans",
            withStrayBytesAfterFrame(jpegWithScansUpTo(plainImage(1024), cap - 4)), Refusal::TooManyScans, {}, 65,
            16384);
        // A fill byte in a scan's coded data: the same coded 0xFF.
        const QByteArray filled = withFillByteInCodedData(jpegWithScans(noise, 100));
        QVERIFY(!filled.isEmpty());
        row("jpeg-fill-byte-in-coded-data-and-106-scans", filled, Refusal::TooManyScans, {}, 65);
        const QByteArray filledOnly = withFillByteInCodedData(baseline);
        QVERIFY(!filledOnly.isEmpty());
        row("jpeg-fill-byte-in-coded-data", filledOnly, Refusal::None, drawnByQt(filledOnly), 1);
        // Refused on the frame header, before any scan is read.
        row("jpeg-header-claims-60000-px", jpegClaiming(60000), Refusal::TooLarge, {}, 1, 1024);
        row("jpeg-of-1025-px", imageAs(plainImage(1025), "jpeg"), Refusal::TooLarge, {}, 1, 1024);
        const QByteArray side1024 = imageAs(plainImage(1024), "jpeg");
        row("jpeg-of-1024-px", side1024, Refusal::None, drawnByQt(side1024), 1);
        for (const qsizetype cut : {qsizetype(3), qsizetype(30), scanHeaderEnd(baseline, 1) - 4,
                                    scanHeaderEnd(baseline, 1), baseline.size() / 2, baseline.size() - 100}) {
            row(QByteArray("jpeg-cut-at-" + QByteArray::number(cut)).constData(), baseline.left(cut), Refusal::CutShort, {});
        }
        row("jpeg-cut-short", baseline.left(baseline.size() / 2), Refusal::CutShort, {});
        row("jpeg-grey-cut-short", grey.left(grey.size() / 2), Refusal::CutShort, {});
        row("jpeg-progressive-cut-short", scans64.left(scans64.size() * 2 / 3), Refusal::CutShort, {});
        row("jpeg-progressive-cut-in-a-scan-header", scans64.left(scanHeaderEnd(scans64, 10) - 3), Refusal::CutShort,
            {});
        // Broken, whole: a precision no baseline picture has, a scan of a
        // component its frame does not have.
        QByteArray precision = baseline;
        precision[baseline.indexOf("\xFF\xC0") + 4] = 7;
        row("jpeg-of-precision-7", precision, Refusal::Unreadable, {});
        QByteArray stranger = baseline;
        stranger[baseline.indexOf("\xFF\xDA") + 5] = char(0x7E); // the first component of the scan
        row("jpeg-scan-of-a-component-not-in-its-frame", stranger, Refusal::Unreadable, {});
        // Every row came, but not the end marker: drawn, as Qt draws it.
        row("jpeg-without-its-end", baseline.chopped(2), Refusal::None, drawnByQt(baseline), 1);
        row("jpeg-grey-without-its-end", grey.chopped(2), Refusal::None, drawnByQt(grey), 1);
        row("jpeg-progressive-without-its-end", scans64.chopped(2), Refusal::None, drawnByQt(scans64), 64);
        const QByteArray restarts = coefficientJpeg(256, 5, JpegCoding::Huffman, JpegScript::Sequential, 1, 1);
        row("jpeg-with-restarts-without-its-end", restarts.chopped(2), Refusal::None, drawnByQt(restarts), 1);
        // Cut where the next scan or restart begins: no scan runs out in
        // the middle, yet rows or bits of them did not come.
        row("jpeg-progressive-cut-before-its-last-scan", scans64.left(scans64.lastIndexOf("\xFF\xDA")),
            Refusal::CutShort, {});
        row("jpeg-cut-before-a-restart-marker", restarts.left(restarts.indexOf("\xFF\xD3")), Refusal::CutShort, {});
        // An arithmetic-coded scan reads zeros past a marker by the
        // standard's own rule: without its end, a cut one cannot be told
        // from a whole one.
        const QByteArray arithmetic = coefficientJpeg(256, 5, JpegCoding::Arithmetic, JpegScript::Progressive, 0, 2);
        row("jpeg-arithmetic-coded", arithmetic, Refusal::None, drawnByQt(arithmetic), 2);
        row("jpeg-arithmetic-coded-without-its-end", arithmetic.chopped(2), Refusal::CutShort, {});
        row("jpeg-arithmetic-coded-cut-short", arithmetic.left(arithmetic.size() / 2), Refusal::CutShort, {});

        // Neither.
        row("empty", {}, Refusal::NotPngOrJpeg, {}, unchecked, 0);
        row("gif",
            QByteArray::fromHex(
                "4749463839610100010080000000000000ffffff21f90401000000002c00000000010001000002024401003b"),
            Refusal::NotPngOrJpeg, {}, unchecked, 0);
        row("svg", svgTileStart + "</svg>", Refusal::NotPngOrJpeg, {}, unchecked, 0);
        row("png-over-2-MiB", tile + QByteArray(cap + 1 - tile.size(), '\0'), Refusal::TooManyBytes, {}, unchecked, 0);

        // Told to stop as it begins: stopped at its first step, no pixel made.
        QTest::newRow("abandoned-png") << tile << true << Refusal::Abandoned << QImage() << unchecked << qint64(256);
        QTest::newRow("abandoned-jpeg") << scans64 << true << Refusal::Abandoned << QImage() << 1 << qint64(2048);
    }
    void boundsAreTheLibrarys()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, abandon);
        QFETCH(Refusal, refusal);
        QFETCH(QImage, drawn);
        QFETCH(int, mostScans);
        QFETCH(qint64, mostBytesRead);
        const std::atomic_bool stop{abandon};
        const MapTileDecoder::Result result = MapTileDecoder::decode(bytes, &stop);
        QCOMPARE(result.refusal, refusal);
        QCOMPARE(result.image.isNull(), drawn.isNull());
        if (!drawn.isNull()) {
            QCOMPARE(result.image.format(), drawn.format());
            QCOMPARE(result.image, drawn);
        }
        if (mostScans != unchecked) {
            QVERIFY2(result.scans <= mostScans, qPrintable(QString::number(result.scans)));
            if (refusal == Refusal::TooManyScans || refusal == Refusal::None)
                QCOMPARE(result.scans, mostScans);
        }
        if (mostBytesRead != unchecked)
            QVERIFY2(result.bytesRead <= mostBytesRead, qPrintable(QString::number(result.bytesRead)));
    }

    // The work of a decode is bounded by the decoding thread's processor
    // time, however the bytes code it: the heaviest honest tiles are drawn
    // well within their budget; tiles crafted to cost work within every
    // bound of size and scans are refused as they reach it (those that
    // cost seconds left alone), or drawn within it. Processor time, not
    // time on the clock, so a busy machine changes nothing of the outcome.
    void workIsBounded_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("honest");
        QTest::addColumn<bool>("costly");
        for (const WorkTile &tile : heaviestHonestTiles())
            QTest::newRow(tile.name) << tile.bytes << true << false;
        for (const WorkTile &tile : workBombTiles())
            QTest::newRow(tile.name) << tile.bytes << false << tile.costly;
    }
    void workIsBounded()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, honest);
        QFETCH(bool, costly);
        QBuffer buffer(&bytes);
        const QSize size = QImageReader(&buffer).size();
        QVERIFY(size.isValid());
        const qint64 budget = MapTileDecoder::workBudgetNs(size.width(), size.height());
        const qint64 began = threadCpuNs();
        const MapTileDecoder::Result result = MapTileDecoder::decode(bytes);
        const qint64 spent = threadCpuNs() - began;
        const QByteArray figures = QByteArray::number(spent / 1'000'000) + " ms of a budget of "
                                   + QByteArray::number(budget / 1'000'000) + " ms";
        // Past the budget by some steps of the library and the clean-up at
        // most; the costly ones left alone spend several times it.
        QVERIFY2(spent < budget + budget / 2 + 50'000'000, figures.constData());
        QVERIFY(result.workNs <= spent);
        if (honest || !costly)
            QVERIFY2(result.refusal == Refusal::None || (!honest && result.refusal == Refusal::TooMuchWork),
                     figures.constData());
        if (costly) {
            QCOMPARE(result.refusal, Refusal::TooMuchWork);
            QVERIFY2(result.workNs >= budget, figures.constData());
        }
        QCOMPARE(result.image.isNull(), result.refusal != Refusal::None);
        if (result.refusal == Refusal::None)
            QCOMPARE(result.image.size(), size);
    }
};

QTEST_MAIN(tst_MapTileDecoder)
#include "tst_MapTileDecoder.moc"
