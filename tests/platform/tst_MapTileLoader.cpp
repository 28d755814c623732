#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "support/LoopbackHttpServer.h"
#include "support/TileImages.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

ScriptedAnswer tileAnswer(const RecordedRequest &request, const QByteArray &cacheControl = "max-age=86400")
{
    const std::optional<TilePath> tile = tilePathOf(request.path);
    if (!tile)
        return ScriptedAnswer::raw(404, "no such tile");
    ScriptedAnswer answer = ScriptedAnswer::raw(200, tilePng(tile->z, tile->x, tile->y), "image/png");
    if (!cacheControl.isEmpty())
        answer.headers.append({QByteArrayLiteral("Cache-Control"), cacheControl});
    return answer;
}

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
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class tst_MapTileLoader : public QObject
{
    Q_OBJECT
private:
    LoopbackHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;

    MapTileSource source(const QString &suffix = u"tiles/{z}/{x}/{y}.png"_qs) const
    {
        return MapTileSource(m_server.baseUrl() + suffix, u"Test tiles"_qs);
    }
    QString cacheFolder() const { return m_dir->path() + u"/map-tiles"_qs; }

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
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        m_server.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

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

    void answersThatAreNoTiles_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");

        QTest::newRow("not-found") << ScriptedAnswer::raw(404, "no tile");
        QTest::newRow("server-error") << ScriptedAnswer::raw(500, "oops");
        QTest::newRow("not-an-image") << ScriptedAnswer::raw(200, "<html>maintenance</html>", "text/html");
        QTest::newRow("empty") << ScriptedAnswer::raw(200, "", "image/png");
        QTest::newRow("truncated-png") << ScriptedAnswer::raw(200, tilePng(1, 0, 0).left(100), "image/png");
        QTest::newRow("oversized-picture") << ScriptedAnswer::raw(200, pngOfSize(8000, 8000), "image/png");
        QTest::newRow("dropped") << ScriptedAnswer::drop();
    }
    void answersThatAreNoTiles()
    {
        QFETCH(ScriptedAnswer, answer);
        m_server.on("GET", "/tiles/1/0/0.png", answer);
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setWantedTiles({MapTileId{1, 0, 0}}, 1);
        QTRY_COMPARE(loader.pendingCount(), 0);
        QVERIFY(loader.cachedTile(MapTileId{1, 0, 0}).isNull());
        QCOMPARE(loader.statistics().networkFailures, 1u);
        QVERIFY(!cache.readDiskAndWait(source().tileUrl(MapTileId{1, 0, 0})));

        // Asked for again at once: not before the pause is over.
        loader.setWantedTiles({MapTileId{1, 0, 0}}, 1);
        QCOMPARE(loader.pendingCount(), 0);
    }

    // However fast the bytes come (here the whole answer in one write), an
    // answer larger than a tile is refused: nothing decoded, nothing kept,
    // not asked for again soon; the tiles around it still come.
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
        m_server.on("GET", "/tiles/3/3/3.png", answer);
        m_server.onPathsUnder("GET", "/tiles/", [](const RecordedRequest &r) { return tileAnswer(r); });
        QList<MapTileId> screen{large};
        for (int x = 2; x <= 4; ++x) {
            for (int y = 2; y <= 4; ++y) {
                if (MapTileId{3, x, y} != large)
                    screen.append(MapTileId{3, x, y});
            }
        }
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, "a map tile answer larger than 2097152 bytes was refused");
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
        if (accepted)
            return;
        // The server would most likely send the same again.
        QSignalSpy asked(&m_server, &LoopbackHttpServer::requestReceived);
        QVERIFY(!asked.wait(300));
        loader.setWantedTiles(screen, static_cast<int>(screen.size()));
        QCOMPARE(loader.pendingCount(), 0);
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
    }

    void tileTheServerLacksIsNotAskedForAgainSoon()
    {
        m_server.on("GET", "/tiles/2/3/3.png", ScriptedAnswer::raw(404, "none"));
        MapTileCache cache(cacheFolder());
        MapTileLoader loader(source(), &cache);
        loader.setRetryPause(30);
        loader.setWantedTiles({MapTileId{2, 3, 3}}, 1);
        QTRY_COMPARE(loader.pendingCount(), 0);
        QTest::qWait(150);
        loader.setWantedTiles({MapTileId{2, 3, 3}}, 1);
        QCOMPARE(loader.pendingCount(), 0);
        QCOMPARE(m_server.requestCount(), 1);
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
