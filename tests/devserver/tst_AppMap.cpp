// The app's map view on the tiles the development server draws: what the
// location screen shows when the app runs against the server.

#include <QTemporaryDir>
#include <QTest>

#include "DevServerProcess.h"

#include "platform/kits/map/MapTileCache.h"
#include "platform/kits/map/MapTileLoader.h"
#include "platform/kits/map/MapView.h"

namespace {

// What the map paints where it has no tile.
const QColor Neutral(0xE8, 0xE6, 0xE1);

double neutralShare(const QImage &image)
{
    qint64 neutral = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            neutral += image.pixelColor(x, y) == Neutral ? 1 : 0;
    }
    return double(neutral) / double(qint64(image.width()) * image.height());
}

// Shows a phone-sized map at the camera; true once every tile on it is drawn.
bool showsEveryTile(MapView &view, const CameraPosition &camera)
{
    view.resize(375, 667);
    view.setCamera(camera);
    view.show();
    return QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([&] { return neutralShare(view.grab().toImage()) < 0.001; }, 15000);
}

int tileRequests(const QString &log)
{
    return int(log.count(QStringLiteral("GET /tiles/")));
}

// The server's console reaches us a little after its answers: the count of
// tile requests once no new line has come for a while.
int settledTileRequests(const DevServerProcess &server)
{
    int count = tileRequests(server.output());
    for (;;) {
        QTest::qWait(250);
        const int now = tileRequests(server.output());
        if (now == count)
            return count;
        count = now;
    }
}

} // namespace

class tst_AppMap : public QObject
{
    Q_OBJECT

private:
    DevServerProcess m_server;
    QTemporaryDir m_dir;

    [[nodiscard]] MapTileSource source() const
    {
        return MapTileSource(m_server.url(QString()).toString() + QStringLiteral("tiles/{z}/{x}/{y}.png"), QStringLiteral("Zuvel demo map"), 0, 19);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(m_dir.isValid());
    }

    void theMapFillsWithTheDemoArea_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::newRow("default-point") << 23.5832831 << 58.2835757 << 15.0;
        QTest::newRow("an-order-in-a-zone") << 23.6144 << 58.471 << 17.0;
        QTest::newRow("the-city") << 23.60 << 58.40 << 11.5;
    }

    // Every tile on screen arrives and is drawn; a second map on the same
    // cache needs none of them again, as the server lets tiles be kept.
    void theMapFillsWithTheDemoArea()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        MapTileCache cache(m_dir.path() + u'/' + QString::fromLatin1(QTest::currentDataTag()));
        const CameraPosition camera{QGeoCoordinate(latitude, longitude), zoom};
        const int before = settledTileRequests(m_server);
        {
            MapView view(source(), &cache);
            QVERIFY(showsEveryTile(view, camera));
            // The ring around the screen is fetched too; let it land.
            QTRY_COMPARE_WITH_TIMEOUT(view.tileLoader()->pendingCount(), 0, 15000);
        }
        const int asked = settledTileRequests(m_server);
        QVERIFY(asked > before);

        // Counted by the map itself: the server's console, a little behind,
        // has no moment known to be the last.
        MapView again(source(), &cache);
        QVERIFY(showsEveryTile(again, camera));
        QTRY_COMPARE_WITH_TIMEOUT(again.tileLoader()->pendingCount(), 0, 15000);
        QCOMPARE(again.tileLoader()->statistics().networkRequests, quint64(0));
    }
};

QTEST_MAIN(tst_AppMap)
#include "tst_AppMap.moc"
