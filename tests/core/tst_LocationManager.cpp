/*
 * Tests LocationManager against a fake provider, recording delegates and a scripted reverse
 * geocoder installed through a factory. init() builds a fresh manager over a new provider for each
 * test, and cleanup() drops it and clears the geocoder factory and the carrier and locale
 * overrides. The tests pin when updates start, which position is kept, when location counts as
 * available, when the delegate hears of denial, the SIM-then-locale-then-default country order,
 * and that each reverse lookup answers later through its own geocoder.
 */
#include "core/LocationManager.h"
#include "core/LocationManagerDelegate.h"
#include "core/Zuvel_Keys.h"
#include "platform/foundation/CarrierInfo.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/ReverseGeocoder.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Reports whatever status and enabled flag the test sets, records each call the manager makes in
// order, and emits the provider's signals on demand.
class FakeProvider final : public LocationProvider
{
public:
    AuthorizationStatus status = AuthorizationStatus::NotDetermined;
    bool enabled = true;
    QStringList calls;

    AuthorizationStatus authorizationStatus() const override { return status; }
    bool locationServicesEnabled() const override { return enabled; }
    void requestWhenInUseAuthorization() override { calls << u"request"_s; }
    void setDesiredAccuracyBest() override { calls << u"accuracy"_s; }
    void startUpdatingLocation() override { calls << u"start"_s; }
    void stopUpdatingLocation() override { calls << u"stop"_s; }

    void deliver(const QList<QGeoCoordinate> &l) { emit didUpdateLocations(l); }
    void change(AuthorizationStatus s)
    {
        // The status is set before the signal, so a handler that reads authorizationStatus() sees
        // the new value.
        status = s;
        emit didChangeAuthorization(s);
    }
};

// As a QObject, its destruction can be noticed by the manager, which destroyedDelegateIsNotCalled
// relies on; PlainDelegate below is not one.
class Delegate : public QObject, public LocationManagerDelegate
{
public:
    QList<QGeoCoordinate> updates;
    int denied = 0;
    void didUpdateLocation(const QGeoCoordinate &location) override { updates << location; }
    void didFailUpdate(const PlatformError &) override {}
    void didUserDenied() override { ++denied; }
};

class PlainDelegate : public LocationManagerDelegate
{
public:
    int updates = 0;
    void didUpdateLocation(const QGeoCoordinate &) override { ++updates; }
    void didFailUpdate(const PlatformError &) override {}
    void didUserDenied() override {}
};

// Answers later with what the test scripted.
class ScriptedGeocoder final : public ReverseGeocoder
{
public:
    // Counts live geocoders so a test can check that each is kept until it answers and freed
    // after.
    static inline int alive = 0;
    ScriptedGeocoder() { ++alive; }
    ~ScriptedGeocoder() override { --alive; }

    QList<Placemark> placemarks;
    std::optional<PlatformError> error;
    void reverseGeocode(const QGeoCoordinate &, Completion completion) override
    {
        // Copies the scripted answer and the completion into a zero-delay timer, so the completion
        // runs from the event loop after reverseGeocode returns, never inside it.
        QTimer::singleShot(0, [p = placemarks, e = error, completion] { completion(p, e); });
    }
};

Placemark placeIn(const QString &isoCountryCode)
{
    Placemark place;
    place.isoCountryCode = isoCountryCode;
    return place;
}

} // namespace

// Lets QList<Placemark> serve as a test data column.
Q_DECLARE_METATYPE(Placemark)

class tst_LocationManager : public QObject
{
    Q_OBJECT
    FakeProvider *m_provider = nullptr;
    std::unique_ptr<LocationManager> m_manager;

private slots:
    void init()
    {
        m_provider = new FakeProvider;
        m_manager = std::make_unique<LocationManager>(m_provider);
    }

    void cleanup()
    {
        m_manager.reset();
        ReverseGeocoder::setFactory(nullptr);
        CarrierInfo::setSubscriberIsoCountryCode(std::nullopt);
        DeviceLocale::setCountryCodeOverride(std::nullopt);
    }

    // If the factory ran twice, fake would point at the second provider and the comparison with
    // the shared instance's provider would fail, so the shared instance builds its provider once
    // and then starts it like any new manager.
    void sharedInstanceUsesTheInstalledSource()
    {
        FakeProvider *fake = nullptr;
        LocationManager::setProviderFactory([&] { return fake = new FakeProvider; });
        LocationManager &shared = LocationManager::shared();
        QCOMPARE(&shared, &LocationManager::shared());
        QCOMPARE(shared.provider(), fake);
        QCOMPARE(fake->calls, (QStringList{u"accuracy"_s, u"request"_s, u"start"_s}));
    }

    void startsUpdatingAtCreation()
    {
        // A new manager sets best accuracy, asks for when-in-use permission and starts updates, in
        // that order.
        QCOMPARE(m_provider->calls, (QStringList{u"accuracy"_s, u"request"_s, u"start"_s}));
        m_manager->stopUpdatingLocation();
        QCOMPARE(m_provider->calls.last(), u"stop"_s);
    }

    void defaultLocationBeforeAnyPosition()
    {
        // Before any position arrives, currentLocation is the default coordinate.
        QCOMPARE(m_manager->currentLocation(), QGeoCoordinate(23.5832831, 58.2835757));
        QCOMPARE(mvDefaultLocation().latitude(), 23.5832831);
        QCOMPARE(mvDefaultLocation().longitude(), 58.2835757);
    }

    // Of a batch only the first position is kept and reported; an empty batch changes nothing and
    // tells the delegate nothing.
    void firstOfSeveralPositionsIsStoredAndReported()
    {
        Delegate d;
        m_manager->setDelegate(&d);
        const QGeoCoordinate a(10, 20), b(30, 40);
        m_provider->deliver({a, b});
        QCOMPARE(m_manager->currentLocation(), a);
        QCOMPARE(d.updates, QList<QGeoCoordinate>{a});
        m_provider->deliver({});
        QCOMPARE(d.updates.size(), 1);
        QCOMPARE(m_manager->currentLocation(), a);
    }

    // Status ints follow the AuthorizationStatus order given by the row names; only denied, or
    // location services off, make location unavailable, and then currentLocation falls back to the
    // default even though a position was delivered.
    void availability_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("available");
        QTest::newRow("not-determined") << 0 << true << true;
        QTest::newRow("restricted") << 1 << true << true;
        QTest::newRow("denied") << 2 << true << false;
        QTest::newRow("always") << 3 << true << true;
        QTest::newRow("when-in-use") << 4 << true << true;
        QTest::newRow("services-off") << 4 << false << false;
    }

    void availability()
    {
        QFETCH(int, status);
        QFETCH(bool, enabled);
        QFETCH(bool, available);
        m_provider->enabled = enabled;
        m_provider->status = static_cast<LocationProvider::AuthorizationStatus>(status);
        m_provider->deliver({QGeoCoordinate(1, 2)});
        QCOMPARE(m_manager->isLocationAvailable(), available);
        QCOMPARE(m_manager->currentLocation(), available ? QGeoCoordinate(1, 2) : mvDefaultLocation());
    }

    // Restricted and denied each call didUserDenied once; when-in-use and not-determined do not.
    void deniedAndRestrictedTellTheDelegate()
    {
        Delegate d;
        m_manager->setDelegate(&d);
        m_provider->change(LocationProvider::AuthorizationStatus::AuthorizedWhenInUse);
        m_provider->change(LocationProvider::AuthorizationStatus::NotDetermined);
        QCOMPARE(d.denied, 0);
        m_provider->change(LocationProvider::AuthorizationStatus::Restricted);
        m_provider->change(LocationProvider::AuthorizationStatus::Denied);
        QCOMPARE(d.denied, 2);
    }

    // Once the delegate is destroyed, the manager reports none and positions and denial reach
    // nobody; a delegate that is not a QObject still receives updates.
    void destroyedDelegateIsNotCalled()
    {
        {
            Delegate d;
            m_manager->setDelegate(&d);
        }
        QVERIFY(!m_manager->delegate());
        m_provider->deliver({QGeoCoordinate(1, 2)}); // must not crash
        m_provider->change(LocationProvider::AuthorizationStatus::Denied);

        PlainDelegate plain;
        m_manager->setDelegate(&plain);
        m_provider->deliver({QGeoCoordinate(1, 2)});
        QCOMPARE(plain.updates, 1);
    }

    // The SIM's code wins and comes back as given, lower case included, then the locale's region,
    // then the default OM; both methods give the same answer.
    void countryFromSimThenLocaleThenDefault_data()
    {
        QTest::addColumn<QString>("sim");    // "-": no carrier
        QTest::addColumn<QString>("locale"); // "-": no region
        QTest::addColumn<QString>("expected");
        QTest::newRow("sim") << u"om"_s << u"AE"_s << u"om"_s;
        QTest::newRow("locale") << u"-"_s << u"AE"_s << u"AE"_s;
        QTest::newRow("default") << u"-"_s << u"-"_s << u"OM"_s;
    }

    void countryFromSimThenLocaleThenDefault()
    {
        QFETCH(QString, sim);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        CarrierInfo::setSubscriberIsoCountryCode(sim == u"-" ? std::nullopt : std::optional<QString>(sim));
        DeviceLocale::setCountryCodeOverride(
            std::optional<std::optional<QString>>(locale == u"-" ? std::nullopt : std::optional<QString>(locale)));
        QCOMPARE(m_manager->getRegionFromMobileSimCardOrLocale(), expected);
        QCOMPARE(m_manager->countryCodeFromSimLocale(), expected);
    }

    // Only the first placemark counts: with none, a first one without a country code, or an error,
    // the code is empty, and the error is passed on.
    void reverseGeocoding_data()
    {
        QTest::addColumn<QList<Placemark>>("placemarks");
        QTest::addColumn<bool>("withError");
        QTest::addColumn<QString>("code");
        QTest::newRow("found") << QList<Placemark>{placeIn(u"om"_s), placeIn(u"AE"_s)}
                               << false << u"om"_s;
        QTest::newRow("no-placemark") << QList<Placemark>{} << false << QString();
        QTest::newRow("first-without-code") << QList<Placemark>{Placemark{}, placeIn(u"AE"_s)}
                                            << false << QString();
        QTest::newRow("error") << QList<Placemark>{placeIn(u"OM"_s)} << true << QString();
    }

    void reverseGeocoding()
    {
        QFETCH(QList<Placemark>, placemarks);
        QFETCH(bool, withError);
        QFETCH(QString, code);
        // The factory captures the row's locals by reference; it is called within
        // getCountryISOCode, while they are alive.
        ReverseGeocoder::setFactory([&] {
            auto g = std::make_unique<ScriptedGeocoder>();
            g->placemarks = placemarks;
            if (withError)
                g->error = PlatformError{u"geo"_s, 2, u"network"_s};
            return g;
        });
        int calls = 0;
        QString got = u"unset"_s;
        std::optional<PlatformError> gotError;
        m_manager->getCountryISOCode(QGeoCoordinate(1, 2), [&](const QString &c, const std::optional<PlatformError> &e) {
            ++calls;
            got = c;
            gotError = e;
        });
        // The completion must not run inside getCountryISOCode; QTRY_COMPARE spins the event loop
        // until the timer fires.
        QCOMPARE(calls, 0); // answers later, never inside the call
        QTRY_COMPARE(calls, 1);
        QCOMPARE(got, code);
        QCOMPARE(gotError.has_value(), withError);
    }

    // Two lookups at once: two geocoders, each kept until its answer and
    // released after it.
    void eachLookupHasItsOwnGeocoder()
    {
        int made = 0;
        ReverseGeocoder::setFactory([&] {
            auto g = std::make_unique<ScriptedGeocoder>();
            g->placemarks = {placeIn(++made == 1 ? u"OM"_s : u"AE"_s)};
            return g;
        });
        QStringList codes;
        const auto record = [&](const QString &c, const std::optional<PlatformError> &) { codes << c; };
        m_manager->getCountryISOCode(QGeoCoordinate(1, 2), record);
        m_manager->getCountryISOCode(QGeoCoordinate(3, 4), record);
        // Each lookup made its own geocoder at call time and both stay alive until they answer;
        // answers come in call order and each geocoder is freed once it has answered.
        QCOMPARE(made, 2);
        QCOMPARE(ScriptedGeocoder::alive, 2);
        QTRY_COMPARE(codes.size(), 2);
        QCOMPARE(codes, (QStringList{u"OM"_s, u"AE"_s}));
        QCOMPARE(ScriptedGeocoder::alive, 0);
    }

    // With the geocoder factory cleared, as cleanup leaves it, a lookup still answers later, with
    // an empty code and no error.
    void withoutAGeocoderNothingIsFound()
    {
        int calls = 0;
        m_manager->getCountryISOCode(QGeoCoordinate(1, 2), [&](const QString &c, const std::optional<PlatformError> &e) {
            ++calls;
            QCOMPARE(c, QString());
            QVERIFY(!e);
        });
        QTRY_COMPARE(calls, 1);
    }
};

// Runs with a core application, so the timers behind the geocoder answers have an event loop.
QTEST_GUILESS_MAIN(tst_LocationManager)
#include "tst_LocationManager.moc"
