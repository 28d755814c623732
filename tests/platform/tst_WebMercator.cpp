/*
 * Tests WebMercator. project maps a QGeoCoordinate to pixels on a square world 256·2^zoom pixels
 * wide, with x growing east from longitude -180 and y growing south from maximumLatitude.
 * unproject maps pixels back, wrapping x and clamping y, and wrapLongitude folds longitudes into
 * [-180, 180). Each table-driven check is a _data slot that builds rows, paired with a slot that
 * fetches and checks them.
 */
#include "platform/kits/map/WebMercator.h"

#include <QTest>

#include <cmath>

class tst_WebMercator : public QObject
{
    Q_OBJECT
private slots:
    void project_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");

        // At zoom 0 the world is 256 wide, so the equator meets the meridian at (128,128). At zoom
        // 1 the world is 512 wide.
        QTest::newRow("origin-z0") << 0.0 << 0.0 << 0.0 << 128.0 << 128.0;
        QTest::newRow("origin-z1") << 0.0 << 0.0 << 1.0 << 256.0 << 256.0;
        QTest::newRow("west-edge") << 0.0 << -180.0 << 2.0 << 0.0 << 512.0;
        // maximumLatitude maps to y=0 and its negative to the full height. Longitude 90 lies three
        // quarters across: 0.75×256 = 192.
        QTest::newRow("north-edge") << WebMercator::maximumLatitude << 0.0 << 0.0 << 128.0 << 0.0;
        QTest::newRow("south-edge") << -WebMercator::maximumLatitude << 90.0 << 0.0 << 192.0 << 256.0;
        // Latitude 90 is clamped to the top edge. At zoom 3 the world is 2048 wide, which puts the
        // meridian at x=1024.
        QTest::newRow("pole-clamped") << 90.0 << 0.0 << 3.0 << 1024.0 << 0.0;
        // At zoom 14 the world is 4194304 pixels wide. (58.2835757+180)/360 of that is about
        // 2776204.8.
        QTest::newRow("muscat-z14") << 23.5832831 << 58.2835757 << 14.0 << 2776204.874 << 1814282.716;
        // At zoom 0.5 the world spans 256·√2. Longitude 90 sits at 0.75 of that width and the
        // equator at half its height.
        QTest::newRow("fractional-zoom") << 0.0 << 90.0 << 0.5 << 256.0 * std::sqrt(2.0) * 0.75 << 256.0 * std::sqrt(2.0) * 0.5;
    }
    void project()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        QFETCH(double, x);
        QFETCH(double, y);
        const QPointF at = WebMercator::project(QGeoCoordinate(latitude, longitude), zoom);
        // Allows half a pixel of error on each axis and prints the computed point to three
        // decimals on failure.
        QVERIFY2(std::abs(at.x() - x) < 0.5 && std::abs(at.y() - y) < 0.5,
                 qPrintable(u"(%1, %2)"_qs.arg(at.x(), 0, 'f', 3).arg(at.y(), 0, 'f', 3)));
    }

    void muscatTile()
    {
        const QPointF at = WebMercator::project(QGeoCoordinate(23.5832831, 58.2835757), 14.0);
        // Dividing by the 256-pixel tile size gives the tile indices: 2776204.874/256 ≈ 10844.55,
        // truncated to 10844, and 1814282.716/256 ≈ 7087.04, truncated to 7087.
        QCOMPARE(int(at.x() / 256), 10844);
        QCOMPARE(int(at.y() / 256), 7087);
    }

    void roundTrip_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("zoom");

        // Each point is tried at whole and fractional zooms. %g builds tags such as muscat-3.7.
        for (const double zoom : {0.0, 3.7, 14.0, 15.5, 20.0}) {
            QTest::addRow("muscat-%g", zoom) << 23.5832831 << 58.2835757 << zoom;
            QTest::addRow("south-west-%g", zoom) << -33.9 << -70.6 << zoom;
            // 85 lies just inside the latitude clamp and 179.9 just short of the east edge. -180
            // is the wrap point itself, which wrapLongitude keeps.
            QTest::addRow("near-north-edge-%g", zoom) << 85.0 << 179.9 << zoom;
            QTest::addRow("date-line-%g", zoom) << 10.0 << -180.0 << zoom;
        }
    }
    void roundTrip()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, zoom);
        // Projecting and then unprojecting must restore both angles to within 1e-9 degrees.
        const QGeoCoordinate back = WebMercator::unproject(WebMercator::project(QGeoCoordinate(latitude, longitude), zoom), zoom);
        QVERIFY(std::abs(back.latitude() - latitude) < 1e-9);
        QVERIFY(std::abs(back.longitude() - longitude) < 1e-9);
    }

    void unprojectWrapsAndClamps_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");

        // At zoom 0, x=320 is 64 pixels, a quarter turn, past the east edge and wraps to -90.
        // x=-64 wraps to +90. y values above 0 or below 256 clamp to ±maximumLatitude.
        QTest::newRow("east-of-world") << QPointF(256.0 + 64.0, 128.0) << 0.0 << -90.0;
        QTest::newRow("west-of-world") << QPointF(-64.0, 128.0) << 0.0 << 90.0;
        QTest::newRow("above-world") << QPointF(128.0, -50.0) << WebMercator::maximumLatitude << 0.0;
        QTest::newRow("below-world") << QPointF(128.0, 400.0) << -WebMercator::maximumLatitude << 0.0;
    }
    void unprojectWrapsAndClamps()
    {
        QFETCH(QPointF, point);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        const QGeoCoordinate at = WebMercator::unproject(point, 0.0);
        QVERIFY(std::abs(at.latitude() - latitude) < 1e-9);
        QVERIFY(std::abs(at.longitude() - longitude) < 1e-9);
    }

    void wrapLongitude_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("inside") << 58.0 << 58.0;
        QTest::newRow("east-edge") << 180.0 << -180.0;
        QTest::newRow("past-east") << 190.0 << -170.0;
        QTest::newRow("past-west") << -190.0 << 170.0;
        // 725 is two full turns plus 5.
        QTest::newRow("twice-round") << 725.0 << 5.0;
    }
    void wrapLongitude()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(WebMercator::wrapLongitude(in), out);
    }
};

// Runs without an application object, since these checks create no widgets.
QTEST_APPLESS_MAIN(tst_WebMercator)
#include "tst_WebMercator.moc"
