#include "platform/geo/NominatimReverseGeocoder.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QTest>

class tst_NominatimReverseGeocoder : public QObject
{
    Q_OBJECT
private:
    struct Outcome
    {
        bool called = false;
        int calls = 0;
        QList<Placemark> places;
        std::optional<PlatformError> error;
    };

    LoopbackHttpServer m_server;
    QNetworkAccessManager m_manager;

    Outcome lookUp(NominatimReverseGeocoder &geocoder, const QGeoCoordinate &coordinate)
    {
        Outcome outcome;
        geocoder.reverseGeocode(coordinate, [&outcome](const QList<Placemark> &places, const std::optional<PlatformError> &error) {
            outcome.called = true;
            ++outcome.calls;
            outcome.places = places;
            outcome.error = error;
        });
        [&] { QTRY_VERIFY(outcome.called); }();
        return outcome;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init() { m_server.reset(); }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

    void compiledInAddressIsUnderTheDevelopmentServer()
    {
        const QUrl base = NominatimReverseGeocoder::defaultBaseUrl();
        QVERIFY(base.isValid());
        QVERIFY(base.path().endsWith(u'/'));
    }

    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("code");

        QTest::newRow("country-code-upper-cased")
            << ScriptedAnswer::json(200, QByteArray(R"({"name":"Muscat","display_name":"Al Khuwair, Muscat, Oman","address":{"city":"Muscat","country":"Oman","country_code":"om"}})"))
            << false << 1 << u"OM"_qs;
        QTest::newRow("no-country-code")
            << ScriptedAnswer::json(200, QByteArray(R"({"display_name":"Somewhere","address":{}})"))
            << false << 1 << QString();
        QTest::newRow("nothing-there") << ScriptedAnswer::json(200, QByteArray(R"({"error":"Unable to geocode"})"))
                                       << false << 0 << QString();
        QTest::newRow("server-error") << ScriptedAnswer::json(500, QByteArray(R"({"error":{"code":500}})")) << true << 0 << QString();
        QTest::newRow("not-json") << ScriptedAnswer::raw(200, "<html>") << true << 0 << QString();
        QTest::newRow("dropped") << ScriptedAnswer::drop() << true << 0 << QString();
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, hasError);
        QFETCH(int, places);
        QFETCH(QString, code);

        m_server.on("GET", "/geo/reverse", answer);
        NominatimReverseGeocoder geocoder(&m_manager, QUrl(m_server.baseUrl() + u"geo/"_qs));
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate(23.5880, 58.3829));
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.error.has_value(), hasError);
        QCOMPARE(outcome.places.size(), places);
        if (places)
            QCOMPARE(outcome.places.first().isoCountryCode.value_or(QString()), code);

        // A dropped keep-alive connection may be retried once by the network stack.
        const QList<RecordedRequest> sent = m_server.requests("GET", "/geo/reverse");
        QVERIFY(!sent.isEmpty());
        const QMap<QString, QString> query = sent.first().queryItems();
        QCOMPARE(query.value(u"format"_qs), u"jsonv2"_qs);
        QCOMPARE(query.value(u"lat"_qs).toDouble(), 23.5880);
        QCOMPARE(query.value(u"lon"_qs).toDouble(), 58.3829);
        QVERIFY(sent.first().header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/"));
    }

    void addressLinesComeFromTheDisplayName()
    {
        m_server.on("GET", "/geo/reverse",
                    ScriptedAnswer::json(200, QByteArray(R"({"display_name":"Way 3, Al Khuwair, Muscat, Oman","address":{"country_code":"om"}})")));
        NominatimReverseGeocoder geocoder(&m_manager, QUrl(m_server.baseUrl() + u"geo/"_qs));
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate(23.5880, 58.3829));
        QCOMPARE(outcome.places.value(0).addressLines,
                 (QStringList{u"Way 3"_qs, u"Al Khuwair"_qs, u"Muscat"_qs, u"Oman"_qs}));
    }

    void completionMayReleaseTheGeocoder_data()
    {
        QTest::addColumn<bool>("validCoordinate");
        QTest::newRow("answered") << true;
        QTest::newRow("refused-at-once") << false;
    }
    void completionMayReleaseTheGeocoder()
    {
        QFETCH(bool, validCoordinate);
        m_server.on("GET", "/geo/reverse", ScriptedAnswer::json(200, QByteArray("{\"address\":{\"country_code\":\"ae\"}}")));
        // As the location service does: the geocoder lives in its own completion.
        auto geocoder = std::make_shared<NominatimReverseGeocoder>(&m_manager, QUrl(m_server.baseUrl() + u"geo/"_qs));
        QPointer<NominatimReverseGeocoder> watch(geocoder.get());
        int calls = 0;
        geocoder->reverseGeocode(validCoordinate ? QGeoCoordinate(25.2, 55.27) : QGeoCoordinate(),
                                 [geocoder, &calls](const QList<Placemark> &, const std::optional<PlatformError> &) mutable {
                                     ++calls;
                                     geocoder.reset();
                                 });
        geocoder.reset();
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(watch.isNull());
    }

    void releasedGeocoderNeverAnswers()
    {
        // A server of its own: the network stack may still resend the
        // aborted request, and it must not reach the next test.
        LoopbackHttpServer silent;
        QVERIFY(silent.listen());
        silent.on("GET", "/geo/reverse", ScriptedAnswer::silence());
        int calls = 0;
        {
            NominatimReverseGeocoder geocoder(&m_manager, QUrl(silent.baseUrl() + u"geo/"_qs));
            geocoder.reverseGeocode(QGeoCoordinate(25.2, 55.27),
                                    [&calls](const QList<Placemark> &, const std::optional<PlatformError> &) { ++calls; });
            QVERIFY(silent.waitForRequests(1));
        }
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }

    void invalidCoordinateFailsWithoutARequest()
    {
        NominatimReverseGeocoder geocoder(&m_manager, QUrl(m_server.baseUrl() + u"geo/"_qs));
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate());
        QVERIFY(outcome.error.has_value());
        QCOMPARE(m_server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_NominatimReverseGeocoder)
#include "tst_NominatimReverseGeocoder.moc"
