#include "platform/http/NetworkAccess.h"
#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileCurlFetch.h"
#include "platform/kits/map/MapTileDecoder.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/CompressedBodies.h"
#include "support/LogCapture.h"
#include "support/LoopGaps.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTls.h"
#include "support/MapTileAnswers.h"
#include "support/ResidentPeak.h"
#include "support/ThreadCpuTime.h"
#include "support/TileImages.h"
#include "support/TimerBounds.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A real tile followed by filler up to size bytes: it decodes as the tile.
QByteArray paddedTile(const MapTileId &tile, qint64 size)
{
    const QByteArray png = tilePng(tile.z, tile.x, tile.y);
    return png + QByteArray(size - png.size(), '\0');
}

QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return imageAs(image, "png");
}

struct HostileBody
{
    const char *name;
    QByteArray body;
    QString logged;  // what the log says of it, sent as a tile
};

// Answers a tile server may send with a 200 that no tile can be: other
// formats, told by their first bytes whatever their type says (pictures,
// compressed ones, text), and PNGs and JPEGs that are broken or too large
// to decode.
QList<HostileBody> hostileBodies()
{
    const QString notPngOrJpeg = u"a map tile answer that is neither PNG nor JPEG was refused"_qs;
    const QString noPicture = u"a map tile answer that is no usable picture was refused"_qs;
    return {
        {"svg", svgTileStart + "</svg>", notPngOrJpeg},
        {"svgz", compressedPadded(svgTileStart, ' ', 1000, "</svg>", Wrapping::Gzip).body, notPngOrJpeg},
        {"svgz-padded-to-64-MB", compressedPadded(svgTileStart, ' ', qint64(64) << 20, "</svg>", Wrapping::Gzip).body,
         notPngOrJpeg},
        {"gif",
         QByteArray::fromHex(
             "4749463839610100010080000000000000ffffff21f90401000000002c00000000010001000002024401003b"),
         notPngOrJpeg},
        {"bmp", imageAs(plainImage(256), "bmp"), notPngOrJpeg},
        {"ico", imageAs(plainImage(256).scaled(64, 64), "ico"), notPngOrJpeg},
        {"webp", QByteArrayLiteral("RIFF\x24\x00\x00\x00WEBPVP8 \x18\x00\x00\x00") + QByteArray(24, '\x7f'),
         notPngOrJpeg},
        {"ppm-claiming-60000-px", "P6\n60000 60000\n255\n" + QByteArray(1000, '\x7f'), notPngOrJpeg},
        {"html", "<html>maintenance</html>", notPngOrJpeg},
        {"nul-bytes", QByteArray(4096, '\0'), notPngOrJpeg},
        {"empty", QByteArray(), noPicture},
        {"png-signature-only", tilePng(1, 0, 0).left(8), noPicture},
        {"truncated-png", tilePng(1, 0, 0).left(100), noPicture},
        {"png-of-8000-px", pngOfSize(8000, 8000), noPicture},
        {"png-header-claims-60000-px", pngClaiming(60000), noPicture},
        {"jpeg-of-2000-px", imageAs(plainImage(256).scaled(2000, 8), "jpeg"), noPicture},
        {"jpeg-header-claims-60000-px", jpegClaiming(60000), noPicture},
        {"jpeg-with-1000-scans", jpegWithScans(plainImage(256), 1000), noPicture},
        // The scans counted by the JPEG library as it reads them, however
        // the bytes between them read.
        {"jpeg-with-stray-bytes-and-170000-scans",
         withStrayBytesAfterFrame(jpegWithScansUpTo(plainImage(256), MapTileLoader::maximumTileBytes - 4)), noPicture},
    };
}

ScriptedAnswer redirectTo(const QByteArray &path)
{
    ScriptedAnswer answer = ScriptedAnswer::empty(302);
    answer.headers.append({"Location", path});
    return answer;
}

} // namespace

class tst_MapTileLoader : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    // Another host a tile may be redirected to.
    LoopbackHttpServer m_elsewhere;
    // A host over TLS.
    LoopbackHttpServer m_tls;
    // A host over TLS whose certificate has expired.
    LoopbackHttpServer m_expiredTls;
    std::unique_ptr<QTemporaryDir> m_dir;

    MapTileSource source(const QString &suffix = u"tiles/{z}/{x}/{y}.png"_qs) const
    {
        return MapTileSource(m_server.baseUrl() + suffix, u"Test tiles"_qs);
    }
    QString cacheFolder() const { return m_dir->path() + u"/map-tiles"_qs; }

    // A tile the server is busy for twice, then sends: asked for beside
    // tiles whose failures are to be seen pausing, it comes after two retry
    // pauses, each begun after their failures. Its routes go before the
    // others.
    static constexpr MapTileId reference{0, 0, 0};
    void serveReference()
    {
        m_server.on("GET", "/tiles/0/0/0.png", ScriptedAnswer::raw(503, "busy"), 2);
        m_server.on("GET", "/tiles/0/0/0.png", [](const RecordedRequest &r) { return tileAnswer(r); });
    }
    // Wants the reference beside tiles (the loader's retry pause short) and
    // waits until it has come.
    static bool referenceComes(MapTileLoader &loader, QList<MapTileId> tiles)
    {
        tiles.append(reference);
        loader.setWantedTiles(tiles, static_cast<int>(tiles.size()));
        return QTest::qWaitFor([&loader] { return !loader.cachedTile(reference).isNull(); }, 10000);
    }
    [[nodiscard]] qsizetype requestsFor(const MapTileId &tile) const { return tileRequests(m_server, tile); }

    // Asks for one tile and waits until it is in memory.
    static bool load(MapTileLoader &loader, const MapTileId &tile)
    {
        QSignalSpy loaded(&loader, &MapTileLoader::tileLoaded);
        loader.setWantedTiles({tile}, 1);
        if (loader.cachedTile(tile).isNull() && !loaded.wait(10000))
            return false;
        return !loader.cachedTile(tile).isNull();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        QVERIFY(m_elsewhere.listen());
        if (QSslSocket::supportsSsl()) {
            m_tls.encryptWith(loopbackServerTls());
            QVERIFY(m_tls.listen());
            m_expiredTls.encryptWith(loopbackExpiredServerTls());
            QVERIFY(m_expiredTls.listen());
        }
    }
    void init()
    {
        m_server.reset();
        m_elsewhere.reset();
        m_tls.reset();
        m_expiredTls.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_server);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_elsewhere);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_tls);
        LOOPBACK_VERIFY_NO_UNEXPECTED(m_expiredTls);
    }

    void requestGoesToTheTemplateAddress()
    {
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(u"tiles/{z}/{x}/{y}.png?style=day"_qs), &cache);
        QVERIFY(load(loader, MapTileId{14, 10844, 7087}));
        QCOMPARE(m_server.requestCount(), 1);
        const RecordedRequest &sent = m_server.requests().first();
        QCOMPARE(sent.target, QByteArray("/tiles/14/10844/7087.png?style=day"));
        QVERIFY(sent.header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/"));
        // Uncompressed: nothing is inflated on the interface thread.
        QCOMPARE(sent.header("Accept-Encoding"), std::optional<QByteArray>("identity"));
        QCOMPARE(loader.cachedTile(MapTileId{14, 10844, 7087}).size(), QSize(256, 256));
    }

    void keptTileIsReusedWithoutAnotherRequest()
    {
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        const MapTileId tile{5, 20, 13};
        {
            MapTileCache cache(cacheFolder());
            MapTileLoader loader(source(), &cache);
            QVERIFY(load(loader, tile));
        }
        QCOMPARE(m_server.requestCount(), 1);

        // As after a restart: a new cache on the same folder.
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        QVERIFY(load(loader, tile));
        QCOMPARE(m_server.requestCount(), 1);
        QCOMPARE(loader.statistics().diskLoads, 1u);
        QCOMPARE(loader.statistics().networkRequests, 0u);
        QCOMPARE(loader.cachedTile(tile).toImage().pixelColor(128, 128), tileColour(5, 20, 13));

        // In memory now: no disk read either.
        loader.setWantedTiles({tile}, 1);
        QCOMPARE(loader.statistics().diskLoads, 1u);
    }

    void keepingFollowsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<int>("requestsOnReopen");

        QTest::newRow("fresh-for-a-day") << QByteArray("public, max-age=86400") << 0;
        QTest::newRow("no-header") << QByteArray() << 0;
        QTest::newRow("already-stale") << QByteArray("max-age=0") << 1;
        QTest::newRow("revalidate-each-time") << QByteArray("no-cache") << 1;
        QTest::newRow("never-kept") << QByteArray("no-store") << 1;
    }
    void keepingFollowsTheAnswer()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(int, requestsOnReopen);
        m_server.onPathsUnder("GET", "/tiles/", [cacheControl](const RecordedRequest &r) { return tileAnswer(r, cacheControl); });
        const MapTileId tile{3, 4, 2};
        {
            MapTileCache cache(cacheFolder());
            MapTileLoader loader(source(), &cache);
            QVERIFY(load(loader, tile));
        }
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        // A stale tile is shown from disk at once and fetched again behind it.
        QVERIFY(load(loader, tile));
        QTRY_COMPARE(m_server.requestCount(), 1 + requestsOnReopen);
        QTRY_COMPARE(loader.pendingCount(), 0);
    }

    // An answer that brings no tile. A passing failure is asked for again
    // after the retry pause; a tile the server lacks, and an answer that is
    // the server's fault, only after the long pause, the fault with one line
    // in the log.
    void answersThatAreNoTiles_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("passing");
        QTest::addColumn<int>("requestsPerTry");  // of the server's fault
        QTest::addColumn<QString>("logged");

        QTest::newRow("not-found") << ScriptedAnswer::raw(404, "no tile") << false << 1 << QString();
        QTest::newRow("gone-with-a-page") << ScriptedAnswer::raw(410, webServerPage, "text/html") << false << 1
                                          << QString();
        QTest::newRow("forbidden") << ScriptedAnswer::raw(403, "blocked") << false << 1 << QString();
        QTest::newRow("server-error") << ScriptedAnswer::raw(500, "oops") << true << 1 << QString();
        QTest::newRow("dropped") << ScriptedAnswer::drop() << true << 1 << QString();
        // A reset cuts an answer off, announced or not; here a picture of
        // which half does not decode. Each the same after an interim head.
        const ScriptedAnswer picture = ScriptedAnswer::raw(200, imageAs(noiseImage(256), "png"), "image/png");
        const QString noPicture = u"a map tile answer that is no usable picture was refused"_qs;
        for (const auto &[prefix, interim] : {std::pair{"", false}, std::pair{"103-then-", true}}) {
            const auto row = [prefix = QByteArray(prefix), interim](const char *name, const ScriptedAnswer &answer,
                                                                    bool passing, const QString &logged) {
                QTest::newRow(QByteArray(prefix + name).constData())
                    << (interim ? answer.afterInterim(103) : answer) << passing << 1 << logged;
            };
            row("reset-mid-body", picture.resetMidBody(), true, QString());
            row("reset-mid-body-chunked", picture.chunked().resetMidBody(), true, QString());
            row("reset-mid-body-until-close", picture.untilClose().resetMidBody(), true, QString());
            // Ended in order before its length, or its last chunk: cut off.
            row("closed-mid-body", picture.cutShort(), true, QString());
            row("closed-mid-body-chunked", picture.chunked().cutShort(), true, QString());
            // Ended in order, no length said: as likely the network's.
            row("closed-mid-body-until-close", picture.untilClose().cutShort(), true, QString());
            // Whole as the server said, and short: its verdict.
            row("whole-answer-of-a-picture-cut-short",
                ScriptedAnswer::raw(200, picture.body.left(picture.body.size() / 2), "image/png"), false, noPicture);
            row("whole-chunked-answer-of-a-picture-cut-short",
                ScriptedAnswer::raw(200, picture.body.left(picture.body.size() / 2), "image/png").chunked(), false,
                noPicture);
            // Chunks no HTTP reader can follow, after half a picture: the
            // server's verdict, as no other answer will come of it. A size
            // past what 64 bits hold (2^63 and on) is none.
            const QString malformedChunks = u"a map tile answer whose chunks are malformed was refused"_qs;
            const ScriptedAnswer half = ScriptedAnswer::raw(200, picture.body.left(picture.body.size() / 2), "image/png").chunked();
            for (const auto &[name, tail] :
                 {std::pair{"chunk-size-of-2^63", QByteArray("8000000000000000\r\n")},
                  std::pair{"chunk-size-of-2^64-1", QByteArray("ffffffffffffffff\r\n")},
                  std::pair{"chunk-size-of-17-digits", QByteArray("10000000000000000\r\n")},
                  std::pair{"chunk-size-not-hexadecimal", QByteArray("zz\r\n")},
                  std::pair{"chunk-longer-than-its-size", QByteArray("1\r\nxx\r\n0\r\n\r\n")}}) {
                row(name, half.thenRaw(tail + QByteArray(1000, 'x')), false, malformedChunks);
            }
        }
        // The status speaks first: a failure that passes, whatever comes
        // with it, never taken for a picture that is no tile.
        QTest::newRow("unavailable-without-a-page") << ScriptedAnswer::empty(503) << true << 1 << QString();
        QTest::newRow("unavailable-with-a-line") << ScriptedAnswer::raw(503, lineOfText) << true << 1 << QString();
        QTest::newRow("unavailable-with-a-page") << ScriptedAnswer::raw(503, webServerPage, "text/html") << true << 1
                                                 << QString();
        QTest::newRow("bad-gateway-with-a-page") << ScriptedAnswer::raw(502, webServerPage, "text/html") << true << 1
                                                 << QString();
        QTest::newRow("too-many-requests-with-a-page") << ScriptedAnswer::raw(429, webServerPage, "text/html") << true
                                                       << 1 << QString();
        QTest::newRow("request-timeout-with-a-line") << ScriptedAnswer::raw(408, lineOfText) << true << 1 << QString();
        QTest::newRow("server-error-with-a-picture") << ScriptedAnswer::raw(500, tilePng(1, 0, 0), "image/png") << true
                                                     << 1 << QString();
        QTest::newRow("unavailable-with-a-chunked-page") << ScriptedAnswer::raw(503, webServerPage, "text/html").chunked()
                                                         << true << 1 << QString();
        // Once the status has spoken, a page that does not come at once is
        // let go: the tile's failure is told as its head comes.
        QTest::newRow("unavailable-with-a-page-that-trickles")
            << ScriptedAnswer::raw(503, webServerPage, "text/html").inParts(int(webServerPage.size()), 25) << true << 1
            << QString();
        QTest::newRow("unavailable-with-a-page-of-3-MB")
            << ScriptedAnswer::raw(503, webServerPage.repeated(20'000), "text/html") << true << 1 << QString();
        ScriptedAnswer compressedPage = ScriptedAnswer::raw(503, compressedZeros(1 << 20, Wrapping::Gzip).body, "text/html");
        compressedPage.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        QTest::newRow("unavailable-with-a-compressed-page") << compressedPage << true << 1 << QString();
        // Whatever type it is said to be.
        QTest::newRow("html-as-html") << ScriptedAnswer::raw(200, "<html>maintenance</html>", "text/html") << false
                                      << 1 << u"a map tile answer that is neither PNG nor JPEG was refused"_qs;
        for (const HostileBody &hostile : hostileBodies()) {
            QTest::newRow(hostile.name) << ScriptedAnswer::raw(200, hostile.body, "image/png") << false << 1
                                        << hostile.logged;
        }
        // However many times the server sends it round: a few redirects, then
        // the server's fault.
        QTest::newRow("redirected-to-itself") << redirectTo("/tiles/1/0/0.png") << false
                                              << 1 + NetworkAccess::maximumRedirects
                                              << u"a map tile answer redirected more than 3 times was refused"_qs;
        // Nor is a redirect that may not be followed (as one from https to
        // http, which takes the same way).
        const QString notFollowed = u"a map tile answer redirected where it may not be followed was refused"_qs;
        QTest::newRow("redirected-to-ftp") << redirectTo("ftp://127.0.0.1/tiles/1/0/0.png") << false << 1
                                           << notFollowed;
        QTest::newRow("redirected-to-data") << redirectTo("data:image/png;base64,AAAA") << false << 1 << notFollowed;
    }
    void answersThatAreNoTiles()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, passing);
        QFETCH(int, requestsPerTry);
        QFETCH(QString, logged);
        const MapTileId tile{1, 0, 0};
        serveReference();
        // A passing failure passes: twice, then the tile, held back until
        // the failure has been looked at (the retry pause is short).
        m_server.on("GET", "/tiles/1/0/0.png", answer, passing ? 2 : LoopbackHttpServer::Unlimited);
        m_server.on("GET", "/tiles/1/0/0.png", [](const RecordedRequest &r) { return tileAnswer(r).heldBack(); });
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        loader.setWantedTiles({tile}, 1);
        QTRY_VERIFY(loader.statistics().networkFailures >= 1);
        QVERIFY(loader.cachedTile(tile).isNull());
        QVERIFY(!cache.readDiskAndWait(source().tileUrl(tile)));

        if (passing) {
            QTRY_VERIFY((m_server.release(), !loader.cachedTile(tile).isNull()));
        } else {
            QCOMPARE(requestsFor(tile), requestsPerTry);
            QVERIFY(referenceComes(loader, {tile}));
            QCOMPARE(requestsFor(tile), requestsPerTry);
            QCOMPARE(loader.statistics().networkFailures, 1u + 2u);  // the reference's two
        }
        QCOMPARE(mapLines(log), logged.isEmpty() ? QStringList() : QStringList{u"zuvel.platform.map: "_qs + logged});
        // One tile failing is no news of the server.
        QCOMPARE(serverLines(log), QStringList());
    }

    // A cache poisoned by an earlier run (or an earlier version) heals: a
    // kept answer that is no tile is dropped, and the tile is asked for.
    void keptAnswerThatIsNoTileIsDroppedAndFetched_data()
    {
        QTest::addColumn<QByteArray>("kept");
        for (const HostileBody &hostile : hostileBodies())
            QTest::newRow(hostile.name) << hostile.body;
    }
    void keptAnswerThatIsNoTileIsDroppedAndFetched()
    {
        QFETCH(QByteArray, kept);
        const MapTileId tile{1, 0, 0};
        const QUrl url = source().tileUrl(tile);
        {
            MapTileCache cache(cacheFolder());
            cache.store(url, kept, QDateTime::currentDateTimeUtc().addDays(1));
        }
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        QVERIFY(load(loader, tile));
        QCOMPARE(requestsFor(tile), 1);
        QCOMPARE(loader.cachedTile(tile).toImage().pixelColor(128, 128), tileColour(1, 0, 0));
        QTRY_COMPARE(cache.readDiskAndWait(url).value_or(MapTileCache::Stored{}).bytes, tilePng(1, 0, 0));
    }

    // A tile in either format, as encoders write them, is drawn, kept, and
    // drawn from disk as it came: a JPEG with stray bytes between its
    // segments (which its library skips) and one of as many scans as a
    // tile may have included.
    void tileIsDrawnAndKept_data()
    {
        QTest::addColumn<QByteArray>("body");

        const QImage noise = noiseImage(256);
        QTest::newRow("png") << imageAs(noise, "png");
        QTest::newRow("jpeg") << imageAs(noise, "jpeg");
        QTest::newRow("jpeg-with-stray-bytes") << withStrayBytesAfterFrame(imageAs(noise, "jpeg"));
        QTest::newRow("jpeg-with-stray-zeros") << withStrayBytesAfterFrame(imageAs(noise, "jpeg"), QByteArray(4, '\0'));
        QTest::newRow("jpeg-of-64-scans") << progressiveJpeg(noise, MapTileDecoder::maximumJpegScans);
    }
    void tileIsDrawnAndKept()
    {
        QFETCH(QByteArray, body);
        const MapTileId tile{4, 2, 2};
        m_server.on("GET", "/tiles/4/2/2.png", ScriptedAnswer::raw(200, body, "image/png"), 1);
        const QImage drawn = QImage::fromData(body).convertToFormat(QImage::Format_RGB32);
        {
            LogCapture log;
            MapTileCache cache(cacheFolder());
            MapTileLoader loader(source(), &cache);
            QVERIFY(load(loader, tile));
            QCOMPARE(loader.cachedTile(tile).toImage().convertToFormat(QImage::Format_RGB32), drawn);
            QTRY_COMPARE(cache.readDiskAndWait(source().tileUrl(tile)).value_or(MapTileCache::Stored{}).bytes, body);
            QCOMPARE(mapLines(log), QStringList());
        }
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        QVERIFY(load(loader, tile));
        QCOMPARE(loader.statistics().networkRequests, 0u);
        QCOMPARE(loader.cachedTile(tile).toImage().convertToFormat(QImage::Format_RGB32), drawn);
    }

    // A tile cache that goes (as the app quits) while its worker decodes
    // waits for no decode: the one under way is abandoned, those waiting
    // are dropped. Here, by turns, the largest JPEG tile within the bounds
    // and one of stray bytes and 1,024 pixels a side whose scans run to the
    // size cap (two minutes of decoding, were its scans not counted by the
    // library), a hundred of each.
    void cacheGoesAtOnceWhileItDecodes()
    {
        const QByteArray largest = progressiveJpeg(noiseImage(MapTileDecoder::maximumTileSide),
                                                   MapTileDecoder::maximumJpegScans);
        const QByteArray manyScans = withStrayBytesAfterFrame(
            jpegWithScansUpTo(plainImage(MapTileDecoder::maximumTileSide), MapTileLoader::maximumTileBytes - 4));
        auto cache = std::make_unique<MapTileCache>(cacheFolder());
        QObject context;
        int decoded = 0;
        for (int i = 0; i < 100; ++i) {
            for (const QByteArray *bytes : {&largest, &manyScans})
                cache->decode(*bytes, &context, [&decoded](const QImage &, MapTileDecoder::Refusal) { ++decoded; });
        }
        // Under way: the worker has answered for the first.
        QTRY_VERIFY(decoded > 0);
        QElapsedTimer clock;
        clock.start();
        cache.reset();
        // A whole decode of either takes some 50 ms (some 250 ms beside a
        // busy loop on every core); a step of one, well under a millisecond.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(decoded < 200);
    }

    // A PNG may carry compressed text: each chunk of it may inflate to
    // megabytes (here sixteen of 7.9 MB), which a tile never needs. The tile
    // is drawn; its text is never inflated.
    void tileWithCompressedTextIsDrawnWithoutIt()
    {
        const MapTileId tile{2, 1, 1};
        const QByteArray png = tilePng(tile.z, tile.x, tile.y);
        const QByteArray text = QByteArrayLiteral("Comment") + '\0' + '\0'
                                + compressedPadded({}, ' ', 7'900'000, {}, Wrapping::Zlib).body;
        const QByteArray withText = png.left(33) + pngChunk("zTXt", text).repeated(16) + png.mid(33);
        m_server.on("GET", "/tiles/2/1/1.png", ScriptedAnswer::raw(200, withText, "image/png"));
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        const std::optional<double> before = resetPeakResidentMiB();
        if (!before)
            QSKIP("no peak resident size to read");
        QVERIFY(load(loader, tile));
        QCOMPARE(loader.cachedTile(tile).toImage().pixelColor(128, 128), tileColour(tile.z, tile.x, tile.y));
        // Inflated, the text would take 126 MB, twice over as Qt's text.
        const double grown = peakResidentMiB() - *before;
        QVERIFY2(grown < 32, qPrintable(QString::number(grown)));
    }

    // However fast the bytes come (here the whole answer in one write), an
    // answer larger than a tile is refused once a little more than the cap
    // has come: nothing decoded, nothing kept, not asked for again soon; the
    // tiles around it still come.
    void answerOverTheCapIsNoTile_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("accepted");

        const MapTileId tile{3, 3, 3};
        const qint64 cap = MapTileLoader::maximumTileBytes;
        const auto answer = [&](qint64 size) { return ScriptedAnswer::raw(200, paddedTile(tile, size), "image/png"); };
        QTest::newRow("at-cap-announced") << answer(cap) << true;
        QTest::newRow("at-cap-chunked") << answer(cap).chunked() << true;
        QTest::newRow("at-cap-until-close") << answer(cap).untilClose() << true;
        QTest::newRow("byte-over-announced") << answer(cap + 1) << false;
        QTest::newRow("byte-over-chunked") << answer(cap + 1).chunked() << false;
        QTest::newRow("byte-over-until-close") << answer(cap + 1).untilClose() << false;
        QTest::newRow("20-MB-announced") << answer(20'000'000) << false;
        QTest::newRow("20-MB-chunked") << answer(20'000'000).chunked() << false;
        QTest::newRow("20-MB-until-close") << answer(20'000'000).untilClose() << false;
        // Refused on its announced length alone: the server sends no more.
        ScriptedAnswer announcedOnly = ScriptedAnswer::raw(200, tilePng(tile.z, tile.x, tile.y), "image/png");
        announcedOnly.headers.append({"Content-Length", QByteArray::number(20'000'000)});
        QTest::newRow("announced-only") << announcedOnly << false;
    }
    void answerOverTheCapIsNoTile()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, accepted);
        const MapTileId large{3, 3, 3};
        serveReference();
        m_server.on("GET", "/tiles/3/3/3.png", answer);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        QList<MapTileId> screen{large};
        for (int x = 2; x <= 4; ++x) {
            for (int y = 2; y <= 4; ++y) {
                if (MapTileId{3, x, y} != large)
                    screen.append(MapTileId{3, x, y});
            }
        }
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        loader.setWantedTiles(screen, static_cast<int>(screen.size()));
        QTRY_COMPARE_WITH_TIMEOUT(loader.pendingCount(), 0, 10000);

        for (const MapTileId &tile : std::as_const(screen).mid(1))
            QVERIFY(!loader.cachedTile(tile).isNull());
        QCOMPARE(!loader.cachedTile(large).isNull(), accepted);
        QCOMPARE(cache.readDiskAndWait(source().tileUrl(large)).has_value(), accepted);
        QCOMPARE(loader.statistics().networkFailures, accepted ? 0u : 1u);
        // Of an answer of 20 MB, little more than the cap came in before it
        // was refused: what the reply's buffer holds past it (some 64 KiB)
        // and the eight other tiles (a few KiB each).
        const quint64 taken = loader.statistics().bytesReceived;
        const quint64 cap = MapTileLoader::maximumTileBytes;
        QVERIFY2(taken < cap + cap / 4, qPrintable(QString::number(taken)));
        if (accepted) {
            QCOMPARE(mapLines(log), QStringList());
            return;
        }
        QCOMPARE(mapLines(log), QStringList{u"zuvel.platform.map: a map tile answer larger than 2097152 bytes was refused"_qs});
        // The server would most likely send the same again.
        QVERIFY(referenceComes(loader, screen));
        QCOMPARE(requestsFor(large), 1);
    }

    // Tiles are asked for uncompressed. An answer in another encoding all
    // the same is refused on its head, never inflated (a bomb of 1 MB that
    // inflates to 1 GB included), and its connection goes at once: with
    // Qt's six connections to the server each taken by such an answer, a
    // seventh tile still comes, even while their rest is held back.
    void answerInAnEncodingNotAskedForIsRefusedOnItsHead_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("restHeldBack");

        const QByteArray gzipBomb = compressedZeros(qint64(1) << 30, Wrapping::Gzip).body;
        QTest::newRow("gzip-bomb") << QByteArray("gzip") << gzipBomb << false;
        QTest::newRow("gzip-bomb-rest-held-back") << QByteArray("gzip") << gzipBomb << true;
        QTest::newRow("deflate-bomb") << QByteArray("deflate") << compressedZeros(qint64(1) << 30, Wrapping::Zlib).body << false;
        // Even one that would inflate to a good tile.
        QTest::newRow("deflate-tile") << QByteArray("deflate") << qCompress(tilePng(5, 0, 0)).mid(4) << false;
        QTest::newRow("unknown-encoding") << QByteArray("x-zuvel") << tilePng(5, 0, 0) << false;
    }
    void answerInAnEncodingNotAskedForIsRefusedOnItsHead()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, body);
        QFETCH(bool, restHeldBack);
        ScriptedAnswer encoded = ScriptedAnswer::raw(200, body, "image/png");
        encoded.headers.append({"Content-Encoding", encoding});
        // Its rest would come a minute later, long after this test.
        if (restHeldBack)
            encoded = encoded.inParts(2, 60'000);
        serveReference();
        QList<MapTileId> screen;
        for (int x = 0; x < 6; ++x) {
            screen.append(MapTileId{5, x, 0});
            m_server.on("GET", QByteArray("/tiles/5/") + QByteArray::number(x) + "/0.png", encoded);
        }
        // Said to be as it is: taken.
        const MapTileId seventh{5, 6, 0};
        screen.append(seventh);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) {
            ScriptedAnswer answer = tileAnswer(r);
            answer.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("identity")});
            return answer;
        });

        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        loader.setWantedTiles(screen, static_cast<int>(screen.size()));
        // Well before the transfer time-out (20 s) that would free a held
        // connection otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(!loader.cachedTile(seventh).isNull(), 10000);
        QTRY_COMPARE(loader.pendingCount(), 0);
        QCOMPARE(loader.statistics().networkFailures, 6u);
        for (const MapTileId &tile : std::as_const(screen).first(6)) {
            QVERIFY(loader.cachedTile(tile).isNull());
            QVERIFY(!cache.readDiskAndWait(source().tileUrl(tile)));
        }
        // None of the six bodies was taken in: the seventh tile is all.
        QVERIFY2(loader.statistics().bytesReceived <= quint64(tilePng(seventh.z, seventh.x, seventh.y).size()),
                 qPrintable(QString::number(loader.statistics().bytesReceived)));
        for (const RecordedRequest &sent : m_server.requests())
            QCOMPARE(sent.header("Accept-Encoding"), std::optional<QByteArray>("identity"));
        QCOMPARE(mapLines(log), QStringList(6, u"zuvel.platform.map: a map tile answer in an encoding not asked for was refused"_qs));

        // Asked for again only after the long pause.
        QVERIFY(referenceComes(loader, screen));
        for (const MapTileId &tile : std::as_const(screen))
            QCOMPARE(requestsFor(tile), 1);
    }

    // What an answer costs grows with its bytes, never with the pieces they
    // come in. A server that floods a view's tiles in pieces (one-byte
    // chunks, one-byte writes of an announced length or of one the
    // connection ends, the extension of a chunk that never ends, a head
    // that never ends), after a 103 or not, keeps
    // the event loop answering and the process's memory within the tiles'
    // own bounds; each tile ends as it must, refused or failed in passing,
    // and is asked for once. What came of a fetch is told to the schedule
    // once a read, however many chunks it held. Each row: the answer,
    // whether a read may hold a byte alone (so that only its bytes bound
    // the reads), and what the log may say of each tile.
    void answersInPiecesCostByTheirBytes_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("readsOfAByte");
        QTest::addColumn<QString>("logged");

        const QByteArray signature = tilePng(0, 0, 0).left(8);
        const ScriptedAnswer start = ScriptedAnswer::raw(200, signature, "image/png");
        constexpr qint64 size = 256 * 1024;
        ScriptedAnswer announced = start;
        announced.headers.append({"Content-Length", QByteArray::number(size)});
        const QString noPicture = u"a map tile answer that is no usable picture was refused"_qs;
        for (const auto &[prefix, interim] : {std::pair{"", false}, std::pair{"103-then-", true}}) {
            const auto row = [prefix = QByteArray(prefix), interim](const char *name, const ScriptedAnswer &answer,
                                                                    bool readsOfAByte, const QString &logged) {
                QTest::newRow(QByteArray(prefix + name).constData())
                    << (interim ? answer.afterInterim(103) : answer) << readsOfAByte << logged;
            };
            // In writes of 4096 chunks, as fast as the client reads; then
            // the last chunk.
            row("one-byte-chunks",
                start.chunked().flooded("1\r\nx\r\n", 4096, size / 4 - signature.size(), "0\r\n\r\n"), false,
                noPicture);
            row("one-byte-writes-of-a-length", announced.flooded("x", 1, size - signature.size()), true, noPicture);
            // Without end, up to the cap.
            row("one-byte-chunks-without-end", start.chunked().flooded("1\r\nx\r\n", 4096), false,
                u"a map tile answer larger than 2097152 bytes was refused"_qs);
            // No byte of the tile ever comes, however much comes on the
            // wire: what the connection carried for it is bounded as its
            // body is, and the framing past a tile's is the server's fault.
            row("endless-chunk-extension", start.chunked().thenRaw("1;x=").flooded("a", 4096), false,
                u"a map tile answer whose framing is longer than any tile's was refused"_qs);
            // A head of short lines without end, a line a write.
            row("head-of-short-lines-without-end", start.headFlooded("a:b\r\n", 1), true,
                u"a map tile answer whose head is longer than 100 lines was refused"_qs);
        }
    }
    void answersInPiecesCostByTheirBytes()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, readsOfAByte);
        QFETCH(QString, logged);
        QList<MapTileId> tiles;
        for (int x = 0; x < 6; ++x)
            tiles.append(MapTileId{3, x, 0});
        m_server.on("GET", "/tiles/0/0/0.png", [](const RecordedRequest &r) { return tileAnswer(r); });
        m_server.onPathsUnder("GET", "/tiles/3/", [answer](const RecordedRequest &) { return answer; });
        std::optional<LogCapture> log(std::in_place);
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(600'000);
        // A tile first: the session is open, a connection kept.
        QVERIFY(load(loader, reference));
        loader.resetStatistics();

        const std::optional<double> before = resetPeakResidentMiB();
        const qint64 processorBefore = threadCpuNs();
        QElapsedTimer clock;
        clock.start();
        LoopGaps gaps;
        loader.setWantedTiles(tiles, int(tiles.size()));
        const bool ended = QTest::qWaitFor([&loader, &tiles] {
            return loader.statistics().networkFailures >= quint64(tiles.size()) && loader.pendingCount() == 0;
        }, 120'000);
        gaps.stop();
        const double peak = peakResidentMiB();
        const MapTileLoader::Statistics statistics = loader.statistics();
        const QStringList lines = mapLines(*log);
        log.reset();
        qInfo("%lld ms, the loop's longest gap %lld ms (%lld ms without its waits for a processor), peak resident "
              "%.1f MiB from %.1f, the main thread's processor %lld ms, %llu bytes of the bodies, %llu carried, in %llu reads",
              clock.elapsed(), gaps.longestMs(), gaps.longestHeldMs().value_or(-1), peak, before.value_or(0), (threadCpuNs() - processorBefore) / 1'000'000,
              statistics.bytesReceived, statistics.bytesCarried, statistics.byteReports);
        QVERIFY(ended);
        // Within a second whatever the machine's load (a tenth of one, or a
        // quarter under a chunk's endless extension, when it has the
        // processor to itself): the fault held the loop for ten seconds and
        // more.
        QVERIFY2(gaps.longestMs() < 1000, qPrintable(QString::number(gaps.longestMs())));
        // Each tile's bytes up to the cap, in a buffer that may double as it
        // grows, and room for what the fetches and Qt hold: the fault kept
        // some 40 bytes for each piece.
        if (before) {
            const double tileMiB = double(MapTileLoader::maximumTileBytes) / (1 << 20);
            QVERIFY2(peak - *before < double(tiles.size()) * 2 * tileMiB + 32, qPrintable(QString::number(peak - *before)));
        }
        QCOMPARE(statistics.networkFailures, quint64(tiles.size()));
        for (const MapTileId &tile : std::as_const(tiles)) {
            QVERIFY(loader.cachedTile(tile).isNull());
            QCOMPARE(requestsFor(tile), 1);
        }
        QCOMPARE(lines, QStringList(tiles.size(), u"zuvel.platform.map: "_qs + logged));
        // A read holds thousands of one-byte chunks; a tile's first may be
        // its signature alone.
        if (!readsOfAByte)
            QVERIFY2(statistics.byteReports <= statistics.bytesCarried / 64 + quint64(tiles.size()),
                     qPrintable(QString::number(statistics.byteReports)));
    }

    // Where every tile of a view is a bomb refused as it begins (in an
    // encoding not asked for, or neither PNG nor JPEG by its first bytes),
    // each of its 30 tiles is asked for once: none again before its pause
    // ends, however the refusals and the requests that take their
    // connections fall.
    void viewOfBombsIsAskedForOnce_data()
    {
        QTest::addColumn<ScriptedAnswer>("bomb");
        QTest::addColumn<QString>("logged");
        ScriptedAnswer gzip = ScriptedAnswer::raw(200, compressedZeros(qint64(1) << 30, Wrapping::Gzip).body, "image/png");
        gzip.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        const ScriptedAnswer svg = ScriptedAnswer::raw(
            200, compressedPadded(svgTileStart, ' ', qint64(64) << 20, "</svg>", Wrapping::Gzip).body, "image/svg+xml");
        for (const auto &[prefix, interim] : {std::pair{"", false}, std::pair{"103-then-", true}}) {
            QTest::newRow(QByteArray(QByteArray(prefix) + "gzip-bombs").constData())
                << (interim ? gzip.afterInterim(103) : gzip)
                << u"a map tile answer in an encoding not asked for was refused"_qs;
            QTest::newRow(QByteArray(QByteArray(prefix) + "svg-bombs").constData())
                << (interim ? svg.afterInterim(103) : svg)
                << u"a map tile answer that is neither PNG nor JPEG was refused"_qs;
        }
    }
    void viewOfBombsIsAskedForOnce()
    {
        QFETCH(ScriptedAnswer, bomb);
        QFETCH(QString, logged);
        m_server.onPathsUnder("GET", "/tiles/", [bomb](const RecordedRequest &) { return bomb; });
        QList<MapTileId> view;
        for (int x = 0; x < 6; ++x) {
            for (int y = 0; y < 5; ++y)
                view.append(MapTileId{5, x, y});
        }
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setWantedTiles(view, int(view.size()));
        QTRY_COMPARE_WITH_TIMEOUT(loader.statistics().networkFailures, quint64(view.size()), 10000);
        QTRY_COMPARE(loader.pendingCount(), 0);
        // Looked at again, as a map does as it is drawn.
        for (int look = 0; look < 5; ++look) {
            QTest::qWait(100);
            loader.setWantedTiles(view, int(view.size()));
        }
        for (const MapTileId &tile : std::as_const(view)) {
            QVERIFY2(requestsFor(tile) == 1,
                     qPrintable(u"%1/%2/%3 asked %4 times"_qs.arg(tile.z).arg(tile.x).arg(tile.y).arg(requestsFor(tile))));
        }
        QCOMPARE(loader.statistics().networkRequests, quint64(view.size()));
        QCOMPARE(mapLines(log), QStringList(view.size(), u"zuvel.platform.map: "_qs + logged));
    }

    // A server may send interim heads (103 Early Hints) before its answer:
    // no answer yet. The fetch reads past them within bounds of its own;
    // the final status then speaks as always. What breaks those bounds is
    // the server's fault, refused at once, never waited on. Each row: what the tile's requests
    // get in turn (the last one every later request), whether it is drawn,
    // how many requests it took, and what the log says of it.
    void interimHeadsAreNoAnswer_data()
    {
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("logged");

        const MapTileId tile{1, 0, 0};
        ScriptedAnswer good = ScriptedAnswer::raw(200, tilePng(tile.z, tile.x, tile.y), "image/png");
        good.headers.append({QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("max-age=86400")});
        const auto once = [](const ScriptedAnswer &answer) { return QList<ScriptedAnswer>{answer.afterInterim(103)}; };
        QTest::newRow("103-then-tile") << once(good) << true << 1 << QString();
        QTest::newRow("two-interim-heads-then-tile") << once(good.afterInterim(103)) << true << 1 << QString();
        QTest::newRow("100-and-103-then-tile") << QList{good.afterInterim(100).afterInterim(103)} << true << 1
                                               << QString();
        QTest::newRow("four-interim-heads-then-tile") << QList{good.afterInterim(103, 4)} << true << 1 << QString();
        QTest::newRow("103-then-tile-until-close") << once(good.untilClose()) << true << 1 << QString();
        QTest::newRow("103-then-tile-in-parts") << once(good.inParts(4, 50)) << true << 1 << QString();
        const qint64 cap = MapTileLoader::maximumTileBytes;
        QTest::newRow("103-then-tile-at-the-cap-until-close")
            << once(ScriptedAnswer::raw(200, paddedTile(tile, cap), "image/png").untilClose()) << true << 1 << QString();
        // A verdict: not asked for again soon.
        QTest::newRow("103-then-not-found") << once(ScriptedAnswer::raw(404, "no tile")) << false << 1 << QString();
        // A failure that passes: asked for again after the retry pause.
        const ScriptedAnswer busy = ScriptedAnswer::raw(503, webServerPage, "text/html").afterInterim(103);
        QTest::newRow("103-then-unavailable") << QList{busy, busy, good.afterInterim(103)} << true << 3 << QString();
        // A length shorter than what comes: the answer ends at its length.
        ScriptedAnswer shorter = good;
        shorter.body += QByteArray(1000, 'x');
        shorter.headers.append({"Content-Length", QByteArray::number(good.body.size())});
        QTest::newRow("103-then-a-length-shorter-than-the-body") << once(shorter) << true << 1 << QString();
        const ScriptedAnswer largePage = ScriptedAnswer::raw(503, webServerPage.repeated(20'000), "text/html").afterInterim(103);
        QTest::newRow("103-then-unavailable-with-a-page-of-3-MB") << QList{largePage, largePage, good.afterInterim(103)}
                                                                  << true << 3 << QString();
        const ScriptedAnswer cut = good.cutShort().afterInterim(103);
        QTest::newRow("103-then-cut-short") << QList{cut, cut, good.afterInterim(103)} << true << 3 << QString();
        // A reset cuts an answer off, announced or not: only an orderly close
        // ends a body of no announced length. Here a picture of which half
        // does not decode.
        const ScriptedAnswer picture = ScriptedAnswer::raw(200, imageAs(noiseImage(256), "png"), "image/png");
        for (const auto &[name, reset] : {std::pair{"103-then-reset-after-head", picture.resetAfterHead()},
                                          std::pair{"103-then-reset-mid-body", picture.resetMidBody()},
                                          std::pair{"103-then-reset-after-head-until-close",
                                                    picture.untilClose().resetAfterHead()},
                                          std::pair{"103-then-reset-mid-body-until-close",
                                                    picture.untilClose().resetMidBody()}}) {
            QTest::newRow(name) << QList{reset.afterInterim(103), reset.afterInterim(103), good.afterInterim(103)}
                                << true << 3 << QString();
        }
        // Followed on a connection of its own, to another server.
        QTest::newRow("103-then-redirect-to-another-server")
            << once(redirectTo("http://127.0.0.1:" + QByteArray::number(m_elsewhere.port()) + "/moved/1/0/0.png"))
            << true << 1 << QString();
        QTest::newRow("103-then-redirected-to-itself")
            << once(redirectTo("/tiles/1/0/0.png")) << false << 1 + NetworkAccess::maximumRedirects
            << u"a map tile answer redirected more than 3 times was refused"_qs;
        QTest::newRow("103-then-redirected-to-ftp")
            << once(redirectTo("ftp://127.0.0.1/tiles/1/0/0.png")) << false << 1
            << u"a map tile answer redirected where it may not be followed was refused"_qs;
        const QString oversized = u"a map tile answer larger than 2097152 bytes was refused"_qs;
        QTest::newRow("103-then-a-byte-over-the-cap")
            << once(ScriptedAnswer::raw(200, paddedTile(tile, cap + 1), "image/png")) << false << 1 << oversized;
        QTest::newRow("103-then-20-MB-until-close")
            << once(ScriptedAnswer::raw(200, paddedTile(tile, 20'000'000), "image/png").untilClose()) << false << 1
            << oversized;
        ScriptedAnswer gzip = ScriptedAnswer::raw(200, compressedZeros(qint64(1) << 30, Wrapping::Gzip).body, "image/png");
        gzip.headers.append({QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip")});
        QTest::newRow("103-then-gzip") << once(gzip) << false << 1
                                       << u"a map tile answer in an encoding not asked for was refused"_qs;
        // Over HTTP/1.1 a chunked body is read; another transfer coding was
        // not asked for.
        QTest::newRow("103-then-chunked-tile") << once(good.chunked()) << true << 1 << QString();
        ScriptedAnswer gzipCoded = good.untilClose();
        gzipCoded.headers.append({QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("gzip")});
        QTest::newRow("103-then-a-transfer-coding-not-asked-for")
            << once(gzipCoded) << false << 1 << u"a map tile answer in a transfer encoding not asked for was refused"_qs;
        QTest::newRow("103-then-svg") << once(ScriptedAnswer::raw(200, svgTileStart + "</svg>", "image/png")) << false
                                      << 1 << u"a map tile answer that is neither PNG nor JPEG was refused"_qs;
        // Hostile heads.
        QTest::newRow("endless-interim-heads") << QList{good.afterInterim(103, 1000)} << false << 1
                                               << u"a map tile answer with more than 4 interim heads was refused"_qs;
        ScriptedAnswer wide = good;
        wide.headers.append({"X-Padding", QByteArray(MapTileCurlFetch::maximumHeadBytes, 'a')});
        QTest::newRow("103-then-a-head-over-16-KiB") << once(wide) << false << 1
                                                     << u"a map tile answer whose head is longer than 16384 bytes was refused"_qs;
        // A field that never ends: refused once the bound has come, not
        // read to its end.
        ScriptedAnswer endless = good;
        endless.headers.append({"X-Padding", QByteArray(20'000'000, 'a')});
        QTest::newRow("103-then-a-field-of-20-MB") << once(endless) << false << 1
                                                   << u"a map tile answer whose head is longer than 16384 bytes was refused"_qs;
        ScriptedAnswer tall = good;
        for (int line = 0; line < MapTileCurlFetch::maximumHeadLines; ++line)
            tall.headers.append({"X-Line-" + QByteArray::number(line), "a"});
        QTest::newRow("103-then-a-head-of-over-100-lines") << once(tall) << false << 1
                                                           << u"a map tile answer whose head is longer than 100 lines was refused"_qs;
        const QString malformed = u"a map tile answer whose head is malformed was refused"_qs;
        QTest::newRow("103-then-status-of-letters") << once(good.underStatusLine("HTTP/1.1 2OO OK")) << false << 1
                                                    << malformed;
        QTest::newRow("103-then-no-http") << once(good.underStatusLine("ICY 200 OK")) << false << 1 << malformed;
        QTest::newRow("103-then-switching-protocols")
            << once(good.underStatusLine("HTTP/1.1 101 Switching Protocols")) << false << 1 << malformed;
        ScriptedAnswer folded = good;
        folded.headers.append({QByteArrayLiteral("X-Folded"), QByteArrayLiteral("a\r\n b")});
        QTest::newRow("103-then-a-folded-field") << once(folded) << false << 1 << malformed;
        ScriptedAnswer twoLengths = good;
        twoLengths.headers.append({"Content-Length", QByteArray::number(good.body.size())});
        twoLengths.headers.append({"Content-Length", QByteArray::number(good.body.size() + 1)});
        QTest::newRow("103-then-two-lengths") << once(twoLengths) << false << 1 << malformed;
    }
    void interimHeadsAreNoAnswer()
    {
        QFETCH(QList<ScriptedAnswer>, answers);
        QFETCH(bool, drawn);
        QFETCH(int, requests);
        QFETCH(QString, logged);
        const MapTileId tile{1, 0, 0};
        const QUrl url = source().tileUrl(tile);
        serveReference();
        for (qsizetype i = 0; i + 1 < answers.size(); ++i)
            m_server.on("GET", "/tiles/1/0/0.png", answers.at(i), 1);
        m_server.on("GET", "/tiles/1/0/0.png", answers.constLast());
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r).afterInterim(103); });
        m_elsewhere.onPathsUnder("GET", "/moved/", [](const RecordedRequest &r) { return tileAnswer(r).afterInterim(103); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        loader.setWantedTiles({tile}, 1);
        // Within seconds, far from the deadline (20 s): nothing is waited on.
        if (drawn) {
            QTRY_VERIFY(!loader.cachedTile(tile).isNull());
            QCOMPARE(loader.cachedTile(tile).toImage().pixelColor(128, 128), tileColour(tile.z, tile.x, tile.y));
            QTRY_VERIFY(cache.readDiskAndWait(url).has_value());
            QCOMPARE(loader.statistics().networkFailures, quint64(requests - 1));
            QCOMPARE(cache.memory().pausedUntil(source().tileAddress(tile), MapTileLoader::now()), 0);
        } else {
            QTRY_VERIFY(loader.statistics().networkFailures >= 1 && loader.pendingCount() == 0);
            QCOMPARE(loader.statistics().networkFailures, 1u);
            QVERIFY(!cache.readDiskAndWait(url));
            // Two retry pauses have passed by the time the reference comes.
            QVERIFY(referenceComes(loader, {tile}));
            QVERIFY(loader.cachedTile(tile).isNull());
        }
        QCOMPARE(requestsFor(tile), requests);
        // Each to the server it went to.
        QList<std::pair<RecordedRequest, const LoopbackHttpServer *>> sent;
        for (const RecordedRequest &request : m_server.requests("GET", "/tiles/1/0/0.png"))
            sent.append({request, &m_server});
        for (const RecordedRequest &request : m_elsewhere.requests())
            sent.append({request, &m_elsewhere});
        for (const auto &[again, server] : std::as_const(sent)) {
            QCOMPARE(again.version, QByteArray("HTTP/1.1"));
            QCOMPARE(again.header("Host"), std::optional<QByteArray>("127.0.0.1:" + QByteArray::number(server->port())));
            QCOMPARE(again.header("Accept-Encoding"), std::optional<QByteArray>("identity"));
            // Its connection is kept for the next tile.
            QVERIFY(!again.header("Connection").value_or(QByteArray()).toLower().contains("close"));
            QCOMPARE(again.header("Accept"), std::optional<QByteArray>("image/png,image/*;q=0.8"));
            QVERIFY(again.header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/"));
        }
        // Little more than the cap came in of an answer over it.
        const quint64 cap = MapTileLoader::maximumTileBytes;
        QVERIFY2(loader.statistics().bytesReceived < cap + cap / 4, qPrintable(QString::number(loader.statistics().bytesReceived)));

        const MapTileId next{1, 1, 0};
        QVERIFY(load(loader, next));
        QCOMPARE(requestsFor(next), 1);
        QCOMPARE(mapLines(log), logged.isEmpty() ? QStringList() : QStringList{u"zuvel.platform.map: "_qs + logged});
        QCOMPARE(serverLines(log), QStringList());
    }

    // An interim head is the server answering: tiles whose answers never
    // come past their interim heads fail alone, each paused on its own, and
    // the server is not taken for away.
    void interimHeadsAreTheServerAnswering()
    {
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &) {
            return ScriptedAnswer::silence().afterInterim(103).hintedAhead(1);
        });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setTimeout(1000);
        loader.setRetryPause(60'000);
        QList<MapTileId> tiles;
        for (int x = 0; x < 6; ++x)
            tiles.append(MapTileId{3, x, 2});
        loader.setWantedTiles(tiles, int(tiles.size()));
        QTRY_COMPARE_WITH_TIMEOUT(loader.statistics().networkFailures, quint64(tiles.size()), 20'000);
        QCOMPARE(loader.pendingCount(), 0);
        const qint64 now = MapTileLoader::now();
        for (const MapTileId &tile : std::as_const(tiles))
            QVERIFY(cache.memory().pausedUntil(source().tileAddress(tile), now) > now);
        QVERIFY(!cache.memory().isAway(m_server.baseUrl().chopped(1)));
        QCOMPARE(serverLines(log), QStringList());
    }

    // Over TLS, past interim heads: the fetch goes over TLS to an https
    // server, trusting what Qt's default configuration trusts, so only a
    // certificate the system trusts, of the server's own name and within
    // its dates, is let speak; a redirect
    // from https to http is not followed. Each row: whether the tile's
    // server is the TLS one, where its answer after the interim head
    // redirects (empty: none), how the tile's answer ends when it does not
    // redirect (empty: by its length; "close": by an orderly close; "reset":
    // by a reset half-way, its length not announced), whether the
    // certificate is trusted, whether the tile is drawn, and what the log
    // says of it; a certificate refused has a line of its own.
    void interimHeadsOverTls_data()
    {
        QTest::addColumn<bool>("httpsSource");
        QTest::addColumn<QByteArray>("redirect");
        QTest::addColumn<QByteArray>("ending");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<bool>("certificateRefused");

        const QByteArray tls = QByteArray::number(m_tls.port());
        QTest::newRow("https-server") << true << QByteArray() << QByteArray() << true << true << QString() << false;
        QTest::newRow("https-server-until-close") << true << QByteArray() << QByteArray("close") << true << true
                                                  << QString() << false;
        // A failure in passing, not a picture cut short.
        QTest::newRow("https-server-reset-mid-body-until-close")
            << true << QByteArray() << QByteArray("reset") << true << false << QString() << false;
        QTest::newRow("redirected-to-https") << false << "https://127.0.0.1:" + tls + "/moved/1/0/0.png"
                                             << QByteArray() << true << true << QString() << false;
        // Failures in passing: the network's as likely as the server's.
        QTest::newRow("redirected-to-https-not-trusted") << false << "https://127.0.0.1:" + tls + "/moved/1/0/0.png"
                                                         << QByteArray() << false << false << QString() << true;
        QTest::newRow("redirected-to-https-expired")
            << false << "https://127.0.0.1:" + QByteArray::number(m_expiredTls.port()) + "/moved/1/0/0.png"
            << QByteArray() << true << false << QString() << true;
        QTest::newRow("redirected-to-https-under-another-name")
            << false << "https://localhost:" + tls + "/moved/1/0/0.png" << QByteArray() << true << false << QString()
            << true;
        QTest::newRow("https-server-redirecting-to-http")
            << true << "http://127.0.0.1:" + QByteArray::number(m_server.port()) + "/moved/1/0/0.png" << QByteArray()
            << true << false << u"a map tile answer redirected where it may not be followed was refused"_qs << false;
    }
    void interimHeadsOverTls()
    {
        QFETCH(bool, httpsSource);
        QFETCH(QByteArray, redirect);
        QFETCH(QByteArray, ending);
        QFETCH(bool, trusted);
        QFETCH(bool, drawn);
        QFETCH(QString, logged);
        QFETCH(bool, certificateRefused);
        if (!QSslSocket::supportsSsl())
            QSKIP("no TLS here");
        const MapTileId tile{1, 0, 0};
        LoopbackHttpServer &origin = httpsSource ? m_tls : m_server;
        ScriptedAnswer answer = redirect.isEmpty()
                                    ? ScriptedAnswer::raw(200, tilePng(tile.z, tile.x, tile.y), "image/png")
                                    : redirectTo(redirect);
        if (ending == "close")
            answer = answer.untilClose();
        else if (ending == "reset")  // a picture of which half does not decode
            answer = ScriptedAnswer::raw(200, imageAs(noiseImage(256), "png"), "image/png").untilClose().resetMidBody();
        origin.on("GET", "/tiles/1/0/0.png", answer.afterInterim(103));
        m_tls.onPathsUnder("GET", "/moved/", [](const RecordedRequest &r) { return tileAnswer(r).afterInterim(103); });
        m_expiredTls.onPathsUnder("GET", "/moved/", [](const RecordedRequest &r) { return tileAnswer(r); });
        std::optional<TrustedLoopbackCertificate> trust;
        if (trusted)
            trust.emplace();
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(MapTileSource(origin.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, {}), &cache);
        loader.setRetryPause(600'000);
        loader.setWantedTiles({tile}, 1);
        QTRY_VERIFY(loader.pendingCount() == 0);
        QCOMPARE(!loader.cachedTile(tile).isNull(), drawn);
        QCOMPARE(loader.statistics().networkFailures, drawn ? 0u : 1u);
        const QList<RecordedRequest> asked = origin.requests("GET", "/tiles/1/0/0.png");
        QCOMPARE(asked.size(), 1);
        const QList<RecordedRequest> moved = m_tls.requests("GET", "/moved/1/0/0.png");
        QCOMPARE(moved.size(), drawn && !redirect.isEmpty() ? 1 : 0);
        QCOMPARE(m_expiredTls.requestCount(), 0);
        QCOMPARE(mapLines(log), logged.isEmpty() ? QStringList() : QStringList{u"zuvel.platform.map: "_qs + logged});
        static const QRegularExpression refusedLine(
            QStringLiteral("^zuvel\\.platform\\.map: a map tile server's certificate was refused: \\S"));
        QCOMPARE(log.text().split(u'\n').filter(refusedLine).size(), certificateRefused ? 1 : 0);
        QCOMPARE(serverLines(log), QStringList());
    }

    // The loader's requests keep their connections alive, interim heads or
    // none: a second view of 20 tiles comes on fewer connections than
    // tiles, each of a lane's requests taking one freed by the last.
    void tilesShareConnections_data()
    {
        QTest::addColumn<bool>("interim");
        QTest::newRow("plain") << false;
        QTest::newRow("103-first") << true;
    }
    void tilesShareConnections()
    {
        QFETCH(bool, interim);
        m_server.onPathsUnder("GET", "/tiles/", [interim](const RecordedRequest &r) {
            return interim ? tileAnswer(r).afterInterim(103) : tileAnswer(r);
        });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        const auto view = [](int z) {
            QList<MapTileId> tiles;
            for (int x = 0; x < 5; ++x) {
                for (int y = 0; y < 4; ++y)
                    tiles.append(MapTileId{z, x, y});
            }
            return tiles;
        };
        const auto whole = [&loader](const QList<MapTileId> &tiles) {
            return std::all_of(tiles.cbegin(), tiles.cend(), [&loader](const MapTileId &t) { return !loader.cachedTile(t).isNull(); });
        };
        const QList<MapTileId> first = view(5);
        loader.setWantedTiles(first, int(first.size()));
        QTRY_VERIFY_WITH_TIMEOUT(whole(first), 10000);
        const int before = m_server.requestCount();
        const QList<MapTileId> second = view(6);
        loader.setWantedTiles(second, int(second.size()));
        QTRY_VERIFY_WITH_TIMEOUT(whole(second), 10000);
        const QList<RecordedRequest> asked = m_server.requests().mid(before);
        QCOMPARE(asked.size(), second.size());
        QSet<int> connections;
        for (const RecordedRequest &request : asked)
            connections.insert(request.connection);
        QVERIFY2(connections.size() < second.size(), qPrintable(QString::number(connections.size())));
        QCOMPARE(loader.statistics().networkFailures, 0u);
    }

    void failedTileIsAskedForAgainAfterAPause()
    {
        m_server.on("GET", "/tiles/2/1/1.png", ScriptedAnswer::raw(503, "busy"), 1);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(150);
        QSignalSpy loaded(&loader, &MapTileLoader::tileLoaded);
        loader.setWantedTiles({MapTileId{2, 1, 1}}, 1);
        // Without any new camera move, the tile comes once the server is back.
        QVERIFY(loaded.wait(10000));
        QCOMPARE(m_server.requestCount(), 2);
        QCOMPARE(loader.statistics().networkFailures, 1u);
        // Its next fault is paused for the first pause again.
        QCOMPARE(cache.memory().faultCount(source().tileAddress(MapTileId{2, 1, 1}), MapTileLoader::now()), 0);
    }

    void tileTheServerLacksIsNotAskedForAgainSoon()
    {
        serveReference();
        m_server.on("GET", "/tiles/2/3/3.png", ScriptedAnswer::raw(404, "none"));
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        const MapTileId tile{2, 3, 3};
        loader.setWantedTiles({tile}, 1);
        QTRY_COMPARE(loader.pendingCount(), 0);
        // Two retry pauses have passed, each begun after a failure, by the
        // time the reference comes.
        QVERIFY(referenceComes(loader, {tile}));
        loader.setWantedTiles({tile}, 1);
        QCOMPARE(loader.pendingCount(), 0);
        QCOMPARE(requestsFor(tile), 1);
    }

    // Every map of the app keeps to the pauses of the others: a tile that
    // failed in a map that has gone (a screen left, then opened again) is
    // not asked for again before its pause is over, however often the new
    // map looks at its tiles, while the server serves the others; nor is
    // its refusal logged again.
    void pauseOutlivesTheMapThatBeganIt_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<int>("logged");

        QTest::newRow("refused") << ScriptedAnswer::raw(200, svgTileStart + "</svg>", "image/png") << 1;
        QTest::newRow("not-found") << ScriptedAnswer::raw(404, "no tile") << 0;
        // The first map's retry pause is long, the second's short.
        QTest::newRow("server-error") << ScriptedAnswer::raw(503, "busy") << 0;
    }
    void pauseOutlivesTheMapThatBeganIt()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(int, logged);
        const MapTileId tile{1, 0, 0};
        const MapTileId other{1, 1, 0};
        m_server.on("GET", "/tiles/1/0/0.png", answer);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        {
            MapTileLoader first(source(), &cache);
            first.setRetryPause(600'000);
            first.setWantedTiles({tile}, 1);
            QTRY_COMPARE(first.statistics().networkFailures, 1u);
        }
        QCOMPARE(mapLines(log).size(), logged);

        MapTileLoader second(source(), &cache);
        second.setRetryPause(30);
        second.setWantedTiles({tile, other}, 2);
        QTRY_VERIFY(!second.cachedTile(other).isNull());
        for (int look = 0; look < 3; ++look) {
            QTest::qWait(30);
            second.setWantedTiles({tile, other}, 2);
            QTRY_COMPARE(second.pendingCount(), 0);
        }
        QCOMPARE(requestsFor(tile), 1);
        QCOMPARE(mapLines(log).size(), logged);
    }

    // An answer not begun on a connection made (no final head came, across
    // every redirect) is waited for the deadline and TCP's recovery of its
    // first segment (five tries from the connection's time-out, 200 ms on
    // loopback), whichever is longer: the server has the request, or TCP
    // resends. Then it is dropped and asked for again after the retry
    // pause. One that trickles (a few bytes a second) goes after a
    // deadline, with one line in the log.
    void answerPastTheDeadlineIsDropped_data()
    {
        QTest::addColumn<QByteArray>("elsewhere");  // where the first answer redirects to, if it does
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("patienceMs");

        constexpr int deadlineMs = 2000;
        const int recovery = int(std::max<qint64>(deadlineMs, MapTileSchedule::tcpRecovery(200)));
        const ScriptedAnswer tile = ScriptedAnswer::raw(200, tilePng(4, 1, 1), "image/png");
        QTest::newRow("never-answered") << QByteArray() << ScriptedAnswer::silence() << QString() << recovery;
        QTest::newRow("trickling") << QByteArray() << tile.inParts(int(tile.body.size()), 500)
                                   << u"zuvel.platform.map: a map tile answer that trickled was dropped"_qs << deadlineMs;
        QTest::newRow("redirected-to-a-server-that-never-answers")
            << QByteArray("http") << ScriptedAnswer() << QString() << recovery;
        // TCP's handshake made, TLS's never answered.
        QTest::newRow("redirected-to-https-on-a-plain-http-port")
            << QByteArray("https") << ScriptedAnswer() << QString() << recovery;
    }
    void answerPastTheDeadlineIsDropped()
    {
        QFETCH(QByteArray, elsewhere);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, logged);
        QFETCH(int, patienceMs);
        const MapTileId tile{4, 1, 1};
        if (!elsewhere.isEmpty()) {
            if (elsewhere == "https" && !QSslSocket::supportsSsl())
                QSKIP("no TLS here");
            answer = redirectTo(elsewhere + "://127.0.0.1:" + QByteArray::number(m_elsewhere.port()) + "/held/4/1/1.png");
            m_elsewhere.onPathsUnder("GET", "/held/", [](const RecordedRequest &) { return ScriptedAnswer::silence(); });
        }
        m_server.on("GET", "/tiles/4/1/1.png", answer, 1);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        LogCapture log;
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setTimeout(2000);
        loader.setRetryPause(30);
        const auto failures = TimerBounds::look(
            patienceMs, [&loader] { return loader.statistics().networkFailures; },
            [&loader, tile] { loader.setWantedTiles({tile}, 1); });
        QVERIFY(failures);
        QCOMPARE(failures->atEarliest, 0u);
        QCOMPARE(failures->atLatest, 1u);
        QTRY_VERIFY(!loader.cachedTile(tile).isNull());
        QCOMPARE(requestsFor(tile), 2);
        QCOMPARE(mapLines(log), logged.isEmpty() ? QStringList() : QStringList{logged});
    }

    // A host that takes no connection (its queue of connections full, as a
    // network that drops what is sent to it): each request waits on TCP's
    // handshake, which gives the connection up in its own time (some two
    // minutes), and is asked once; no deadline of the map's cuts it short.
    void tilesOfAHostThatTakesNoConnectionWaitOnTcp()
    {
        QTcpServer host;
        host.setListenBacklogSize(1);
        QVERIFY(host.listen(QHostAddress::LocalHost));
        host.pauseAccepting();
        // The queue of connections not yet taken, filled: the next one waits.
        std::vector<std::unique_ptr<QTcpSocket>> queued;
        for (;;) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, host.serverPort());
            const bool connected = socket->waitForConnected(500);
            queued.push_back(std::move(socket));
            if (!connected)
                break;
            QVERIFY(queued.size() < 16);
        }
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(MapTileSource(u"http://127.0.0.1:%1/tiles/{z}/{x}/{y}.png"_qs.arg(host.serverPort()), {}),
                             &cache);
        constexpr int deadlineMs = 2000;
        loader.setTimeout(deadlineMs);
        loader.setRetryPause(600'000);
        QList<MapTileId> tiles;
        for (int x = 0; x < 8; ++x)
            tiles.append(MapTileId{5, x, 0});
        loader.setWantedTiles(tiles, int(tiles.size()));
        // Three deadlines, and TCP's recovery were they made.
        QTest::qWait(int(std::max<qint64>(3 * deadlineMs, MapTileSchedule::tcpRecovery(200) + deadlineMs)));
        QCOMPARE(loader.statistics().networkFailures, 0u);
        QCOMPARE(loader.statistics().networkRequests, quint64(tiles.size()));
        QCOMPARE(loader.pendingCount(), int(tiles.size()));
    }

    // An answer silent a deadline lends its place to a tile on screen: with
    // every connection of the tiles' two lanes held by a redirected answer
    // that never comes, a thirteenth tile waits for none beyond their
    // deadline, and none of them is let go for it. Each is no answer past
    // its patience, and asked again after the retry pause.
    void answersPastTheDeadlineFreeTheirConnections()
    {
        m_elsewhere.onPathsUnder("GET", "/held/", [](const RecordedRequest &) { return ScriptedAnswer::silence(); });
        m_elsewhere.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        const QByteArray elsewhere = "http://127.0.0.1:" + QByteArray::number(m_elsewhere.port());
        constexpr int lanes = 2 * MapTileLoader::connectionsPerHost;
        for (int x = 0; x < lanes; ++x)
            m_server.on("GET", "/tiles/5/" + QByteArray::number(x) + "/0.png",
                        redirectTo(elsewhere + "/held/tiles/5/" + QByteArray::number(x) + "/0.png"), 1);
        m_server.onPathsUnder("GET", "/tiles/", [elsewhere](const RecordedRequest &r) { return redirectTo(elsewhere + r.path); });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        constexpr int deadlineMs = 2000;
        constexpr int paceMs = 300;
        loader.setTimeout(deadlineMs);
        loader.setRetryPause(paceMs);
        QList<MapTileId> tiles;
        for (int x = 0; x <= lanes; ++x)
            tiles.append(MapTileId{5, x, 0});
        QElapsedTimer clock;
        clock.start();
        loader.setWantedTiles(tiles, int(tiles.size()));
        QVERIFY(m_elsewhere.waitForRequests(lanes, 10000));
        const MapTileId last = tiles.constLast();
        QTRY_VERIFY_WITH_TIMEOUT(!loader.cachedTile(last).isNull(), 15000);
        // The deadline and some room for a busy machine.
        QVERIFY2(clock.elapsed() <= deadlineMs + 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(loader.statistics().networkFailures, 0u);
        QCOMPARE(m_elsewhere.requests("GET", "/tiles/5/12/0.png").size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(tiles.cbegin(), tiles.cend(), [&loader](const MapTileId &t) {
            return !loader.cachedTile(t).isNull();
        }), 20000);
        QCOMPARE(loader.statistics().networkFailures, quint64(lanes));
        QCOMPARE(m_elsewhere.requests().size(), 2 * lanes + 1);
    }

    void requestForATileNoLongerWantedIsAborted()
    {
        LoopbackHttpServer slow;
        QVERIFY(slow.listen());
        slow.on("GET", "/tiles/4/1/1.png", ScriptedAnswer::silence());
        slow.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(MapTileSource(slow.baseUrl() + u"tiles/{z}/{x}/{y}.png"_qs, QString()), &cache);
        loader.setWantedTiles({MapTileId{4, 1, 1}}, 1);
        QVERIFY(slow.waitForRequests(1));
        QCOMPARE(loader.pendingCount(), 1);

        QSignalSpy loaded(&loader, &MapTileLoader::tileLoaded);
        loader.setWantedTiles({MapTileId{4, 2, 1}}, 1);
        QCOMPARE(loader.statistics().abortedRequests, 1u);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(loaded.first().first().value<MapTileId>(), (MapTileId{4, 2, 1}));
        QCOMPARE(loader.pendingCount(), 0);
        QCOMPARE(loader.statistics().networkFailures, 0u);
    }

    void cacheFolderIsTheUsersAlone()
    {
        const QString folder = m_dir->path() + u"/cache/zuvel/map-tiles"_qs;
        MapTileCache cache(folder);
        QVERIFY(cache.hasDisk());
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        for (const QString &made : QStringList{folder, m_dir->path() + u"/cache/zuvel"_qs, m_dir->path() + u"/cache"_qs}) {
            const QFile::Permissions permissions = QFileInfo(made).permissions()
                                                   & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            QCOMPARE(permissions, ownerOnly);
        }

        // A folder left open by an earlier version is closed again.
        QVERIFY(QFile::setPermissions(folder, ownerOnly | QFile::ReadOther | QFile::ExeOther));
        MapTileCache again(folder);
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
    }

    void unusableFolderKeepsTilesInMemory()
    {
        QFile blocker(m_dir->path() + u"/file"_qs);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        QTest::ignoreMessage(QtWarningMsg, "no folder for map tiles; they are kept in memory only");
        MapTileCache cache(blocker.fileName() + u"/map-tiles"_qs);
        QVERIFY(!cache.hasDisk());
        MapTileLoader loader(source(), &cache);
        QVERIFY(load(loader, MapTileId{0, 0, 0}));
    }

    // A tile that fails in passing, again and again, is paused for the retry
    // pause, then twice as long each time, up to the long pause: a fault
    // that ends heals soon, one that lasts is asked about seldom. Each row:
    // the faults in a row, and the pause the last one begins. A tile that
    // comes begins again at the retry pause.
    void faultsInARowPauseLonger_data()
    {
        QTest::addColumn<int>("faults");
        QTest::addColumn<qint64>("pause");
        constexpr qint64 first = MapTileLoader::defaultRetryPauseMs;
        QTest::newRow("first") << 1 << first;
        QTest::newRow("second") << 2 << 2 * first;
        QTest::newRow("third") << 3 << 4 * first;
        QTest::newRow("sixth") << 6 << 32 * first;
        QTest::newRow("at-the-cap") << 7 << qint64(MapTileLoader::missingTilePauseMs);
        QTest::newRow("past-the-cap") << 40 << qint64(MapTileLoader::missingTilePauseMs);
    }
    void faultsInARowPauseLonger()
    {
        QFETCH(int, faults);
        QFETCH(qint64, pause);
        MapTileCache cache(cacheFolder());
        MapTileMemory &memory = cache.memory();
        const QString tile = u"tile"_qs;
        qint64 now = 1'000'000;
        qint64 until = 0;
        for (int i = 0; i < faults; ++i) {
            now = std::max(now, until);
            until = memory.fault(tile, MapTileMemory::Fault::Passing, true, now, MapTileLoader::defaultRetryPauseMs,
                                 MapTileLoader::missingTilePauseMs);
        }
        QCOMPARE(until - now, pause);
        QCOMPARE(memory.faultCount(tile, now), faults);
        QCOMPARE(memory.pausedUntil(tile, now), until);
        QCOMPARE(memory.pausedUntil(tile, until), 0);
        // An hour past its pause, a fault says nothing of the link now.
        QCOMPARE(memory.faultCount(tile, until + MapTileMemory::faultMemoryMs), 0);
        // Another map on the same cache keeps to it; a tile that came
        // begins again.
        memory.forget(tile);
        QCOMPARE(memory.pausedUntil(tile, now), 0);
        QCOMPARE(memory.fault(tile, MapTileMemory::Fault::Passing, true, now, MapTileLoader::defaultRetryPauseMs,
                              MapTileLoader::missingTilePauseMs) - now,
                 qint64(MapTileLoader::defaultRetryPauseMs));
    }

    void memoryIsBounded()
    {
        // Room for four 256-pixel tiles.
        MapTileCache cache(cacheFolder(), 4 * 256 * 1024);
        QPixmap tile(256, 256);
        tile.fill(Qt::red);
        for (int i = 0; i < 10; ++i)
            cache.insertPixmap(QString::number(i), tile);
        QCOMPARE(cache.memoryTileCount(), 4);
        QVERIFY(!cache.pixmap(u"9"_qs).isNull());
        QVERIFY(cache.pixmap(u"0"_qs).isNull());
        // The least recently drawn goes, not the first put in.
        QVERIFY(!cache.pixmap(u"6"_qs).isNull());
        cache.insertPixmap(u"10"_qs, tile);
        QVERIFY(!cache.pixmap(u"6"_qs).isNull());
        QVERIFY(cache.pixmap(u"7"_qs).isNull());
        QCOMPARE(cache.memoryTileCount(), 4);
    }
};

QTEST_MAIN(tst_MapTileLoader)
#include "tst_MapTileLoader.moc"
