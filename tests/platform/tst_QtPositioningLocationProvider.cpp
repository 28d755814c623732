/*
 * Tests QtPositioningLocationProvider by driving ManualSource, a QGeoPositionInfoSource that
 * counts start and stop calls and emits positions and errors only when the test asks. The tests
 * cover how the provider derives its authorization status. A first position means
 * AuthorizedWhenInUse. Silence past the first-answer time given to the constructor means Denied
 * until a position arrives. An error maps to Denied or keeps the authorisation, depending on the
 * error and on whether a position came first. Waits of 200 ms against a 50 ms first-answer time
 * check that no further status change arrives.
 */
#include "platform/foundation/QtPositioningLocationProvider.h"

#include <QGeoPositionInfoSource>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A position source the test drives by hand.
class ManualSource final : public QGeoPositionInfoSource
{
public:
    ManualSource() : QGeoPositionInfoSource(nullptr) {}

    // An invalid last position means the provider can learn of a position only through deliver.
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    // The counters let tests check that the provider starts and stops the source exactly as often
    // as expected.
    void startUpdates() override { ++starts; }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override {}

    void deliver(const QGeoCoordinate &coordinate)
    {
        emit positionUpdated(QGeoPositionInfo(coordinate, QDateTime::currentDateTimeUtc()));
    }
    void fail(Error error)
    {
        // The error is stored before the signal, so a slot that calls error() while handling
        // errorOccurred sees the new value.
        m_error = error;
        emit errorOccurred(error);
    }

    int starts = 0;
    int stops = 0;

private:
    Error m_error = NoError;
};

using Status = LocationProvider::AuthorizationStatus;

} // namespace

class tst_QtPositioningLocationProvider : public QObject
{
    Q_OBJECT
private slots:
    void firstPositionAuthorises()
    {
        auto *source = new ManualSource;
        // 50 ms is the first-answer time; with no position by then, silence counts as location
        // off.
        QtPositioningLocationProvider provider(source, 50ms);
        QSignalSpy statuses(&provider, &LocationProvider::didChangeAuthorization);
        QSignalSpy positions(&provider, &LocationProvider::didUpdateLocations);
        provider.startUpdatingLocation();
        QCOMPARE(source->starts, 1);
        source->deliver(QGeoCoordinate(23.6, 58.3));
        QCOMPARE(provider.authorizationStatus(), Status::AuthorizedWhenInUse);
        QCOMPARE(positions.size(), 1);
        QCOMPARE(positions.at(0).at(0).value<QList<QGeoCoordinate>>(), QList<QGeoCoordinate>{QGeoCoordinate(23.6, 58.3)});
        // 200 ms is four times the 50 ms first-answer time, so a timer still armed after the
        // position would have fired and added a Denied change.
        QVERIFY(!statuses.wait(200)); // past the first-answer time: nothing more happens
        QCOMPARE(statuses.size(), 1);
        QCOMPARE(provider.authorizationStatus(), Status::AuthorizedWhenInUse);
    }

    // A service that never answers must not keep a waiting screen waiting.
    void silenceCountsAsLocationOff()
    {
        auto *source = new ManualSource;
        QtPositioningLocationProvider provider(source, 50ms);
        QSignalSpy statuses(&provider, &LocationProvider::didChangeAuthorization);
        provider.startUpdatingLocation();
        QCOMPARE(provider.authorizationStatus(), Status::NotDetermined);
        // 10 s is only a ceiling; the 50 ms timer should fire long before it.
        QVERIFY(statuses.wait(10000));
        QCOMPARE(statuses.at(0).at(0).value<Status>(), Status::Denied);

        // A late position shows the service works after all.
        source->deliver(QGeoCoordinate(1, 2));
        QCOMPARE(provider.authorizationStatus(), Status::AuthorizedWhenInUse);
    }

    void stoppedUpdatesWaitForNothing()
    {
        auto *source = new ManualSource;
        QtPositioningLocationProvider provider(source, 50ms);
        QSignalSpy statuses(&provider, &LocationProvider::didChangeAuthorization);
        provider.startUpdatingLocation();
        provider.stopUpdatingLocation();
        QCOMPARE(source->stops, 1);
        // Stopping must cancel the first-answer timer, otherwise a Denied change would arrive
        // after 50 ms.
        QVERIFY(!statuses.wait(200));
    }

    void errors_data()
    {
        QTest::addColumn<bool>("afterPosition");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        // Access errors deny whether or not a position came first; closed and unknown-source
        // errors deny only before any position, and a timeout or close after a position keeps
        // AuthorizedWhenInUse.
        QTest::newRow("access-first") << false << int(QGeoPositionInfoSource::AccessError) << int(Status::Denied);
        QTest::newRow("access-later") << true << int(QGeoPositionInfoSource::AccessError) << int(Status::Denied);
        QTest::newRow("closed-first") << false << int(QGeoPositionInfoSource::ClosedError) << int(Status::Denied);
        QTest::newRow("unknown-first") << false << int(QGeoPositionInfoSource::UnknownSourceError)
                                       << int(Status::Denied);
        QTest::newRow("timeout-later") << true << int(QGeoPositionInfoSource::UpdateTimeoutError)
                                       << int(Status::AuthorizedWhenInUse);
        QTest::newRow("closed-later") << true << int(QGeoPositionInfoSource::ClosedError)
                                      << int(Status::AuthorizedWhenInUse);
    }

    void errors()
    {
        QFETCH(bool, afterPosition);
        QFETCH(int, error);
        QFETCH(int, status);
        auto *source = new ManualSource;
        // A 10 s first-answer time keeps the silence timer out of these synchronous checks.
        QtPositioningLocationProvider provider(source, 10s);
        provider.startUpdatingLocation();
        if (afterPosition)
            source->deliver(QGeoCoordinate(1, 2));
        // The columns hold ints, so the error is cast back to the enum before it is emitted.
        source->fail(static_cast<QGeoPositionInfoSource::Error>(error));
        QCOMPARE(int(provider.authorizationStatus()), status);
    }

    void noSourceMeansServicesOff()
    {
        // With no source, the services report as off, and starting and stopping emit no status
        // change within 200 ms.
        QtPositioningLocationProvider provider(nullptr, 50ms);
        QSignalSpy statuses(&provider, &LocationProvider::didChangeAuthorization);
        QVERIFY(!provider.locationServicesEnabled());
        provider.startUpdatingLocation();
        provider.stopUpdatingLocation();
        QVERIFY(!statuses.wait(200));
    }
};

QTEST_GUILESS_MAIN(tst_QtPositioningLocationProvider)
#include "tst_QtPositioningLocationProvider.moc"
