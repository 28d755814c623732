/*
 * Runs NominatimReverseGeocoder against a LoopbackHttpServer that scripts GET /geo/reverse. The
 * geocoder turns a coordinate into a list of Placemark values, or a PlatformError, through a
 * single completion. Most cases go through lookUp, which starts one reverse geocode and runs the
 * event loop until the completion has run once. Answers are kept in a store that all geocoders
 * share, so init empties it as well as resetting the server. Without that, a point answered in one
 * case would be answered in the next without any request. Other cases call the static placemark
 * directly on JSON, to pin down which address field fills which Placemark part.
 */
#include "GeoServiceTestSupport.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"

#include <QTest>

#include <memory>

class tst_NominatimReverseGeocoder : public QObject
{
    Q_OBJECT
private:
    // What the single completion was handed. A failure still comes with an empty places list, so
    // rows check the list size and the error separately.
    struct Outcome
    {
        int calls = 0;
        QList<Placemark> places;
        std::optional<PlatformError> error;
    };

    LoopbackHttpServer m_server;

    QUrl base() const { return QUrl(m_server.baseUrl() + u"geo/"_qs); }

    // QTRY_COMPARE sits in a void lambda because it returns from its enclosing function when it
    // fails, and lookUp must return an Outcome.
    Outcome lookUp(NominatimReverseGeocoder &geocoder, const QGeoCoordinate &coordinate)
    {
        Outcome outcome;
        geocoder.reverseGeocode(coordinate, [&outcome](const QList<Placemark> &places, const std::optional<PlatformError> &error) {
            ++outcome.calls;
            outcome.places = places;
            outcome.error = error;
        });
        [&] { QTRY_COMPARE(outcome.calls, 1); }();
        return outcome;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Both resets run before each case. The shared answer store outlives every geocoder, so a case
    // that skipped forgetAnswersForTesting could be served a point a previous case asked about.
    void init()
    {
        m_server.reset();
        NominatimReverseGeocoder::forgetAnswersForTesting();
    }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

    // The service's answer for a point is kept for every geocoder: the
    // point asked about again, by the same geocoder or another, is answered
    // the same without a request, later as ever. A failure is not kept.
    void answerForAPointIsKept_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<bool>("kept");

        // A found place and a 200 error object both count as answers and are kept. A 500, a body
        // that is not JSON and a dropped connection count as failures and are asked again.
        QTest::newRow("a-place") << ScriptedAnswer::json(200, QByteArray(R"({"address":{"country_code":"om","road":"Way 3021"}})"))
                                 << true;
        QTest::newRow("nothing-there") << ScriptedAnswer::json(200, QByteArray(R"({"error":"Unable to geocode"})")) << true;
        QTest::newRow("server-error") << ScriptedAnswer::json(500, QByteArray(R"({"error":{"code":500}})")) << false;
        QTest::newRow("not-json") << ScriptedAnswer::raw(200, "<html>busy</html>", "text/html") << false;
        QTest::newRow("dropped") << ScriptedAnswer::drop() << false;
    }
    // A second geocoder asks about the same point. Kept rows must add no request; the other rows
    // must add at least one. Either way, the second result matches the first in size, in its first
    // thoroughfare and in whether there was an error.
    void answerForAPointIsKept()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(bool, kept);
        m_server.on("GET", "/geo/reverse", answer);
        const QGeoCoordinate point(23.5880, 58.3829);
        NominatimReverseGeocoder first(base());
        const Outcome asked = lookUp(first, point);
        // Qt may send a request again once when its connection drops.
        const int firstAsk = m_server.requestCount();
        QVERIFY(firstAsk >= 1);

        NominatimReverseGeocoder second(base());
        int calls = 0;
        Outcome again;
        second.reverseGeocode(point, [&](const QList<Placemark> &places, const std::optional<PlatformError> &error) {
            ++calls;
            again.places = places;
            again.error = error;
        });
        // Even a kept answer is not delivered inside reverseGeocode. The completion runs on a
        // later turn of the event loop, so the caller never sees it before the call returns.
        QCOMPARE(calls, 0);
        QTRY_COMPARE(calls, 1);
        if (kept)
            QCOMPARE(m_server.requestCount(), firstAsk);
        else
            QVERIFY(m_server.requestCount() > firstAsk);
        QCOMPARE(again.places.size(), asked.places.size());
        if (!again.places.isEmpty())
            QCOMPARE(again.places.first().thoroughfare, asked.places.first().thoroughfare);
        QCOMPARE(again.error.has_value(), asked.error.has_value());

        // Another point is asked about.
        const int before = m_server.requestCount();
        // A different point is not served the kept answer and goes to the server.
        lookUp(second, QGeoCoordinate(23.6, 58.45));
        QVERIFY(m_server.requestCount() > before);
    }

    // The compiled-in base must be a valid URL whose path ends in a slash, like the geo/ bases the
    // cases build.
    void compiledInAddressIsUnderTheDevelopmentServer()
    {
        const QUrl base = NominatimReverseGeocoder::defaultBaseUrl();
        QVERIFY(base.isValid());
        QVERIFY(base.path().endsWith(u'/'));
    }

    // One lookup makes one request. It carries format=jsonv2, addressdetails=1, and lat and lon
    // with all seven decimals as given. It also sends a User-Agent with the app's name and a
    // version starting "1.", and a non-empty Accept-Language.
    void requestNamesThePointAndTheApp()
    {
        m_server.on("GET", "/geo/reverse", ScriptedAnswer::json(200, QByteArray("{\"error\":\"Unable to geocode\"}")));
        NominatimReverseGeocoder geocoder(base());
        lookUp(geocoder, QGeoCoordinate(23.5832831, 58.2835757));
        const QList<RecordedRequest> sent = m_server.requests("GET", "/geo/reverse");
        QCOMPARE(sent.size(), 1);
        const QMap<QString, QString> query = sent.first().queryItems();
        QCOMPARE(query.value(u"format"_qs), u"jsonv2"_qs);
        QCOMPARE(query.value(u"addressdetails"_qs), u"1"_qs);
        QCOMPARE(query.value(u"lat"_qs), u"23.5832831"_qs);
        QCOMPARE(query.value(u"lon"_qs), u"58.2835757"_qs);
        QVERIFY(sent.first().header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/1."));
        QVERIFY(!sent.first().header("Accept-Language").value_or(QByteArray()).isEmpty());
    }

    // A 200 error object means nothing is there: no places and no failure. The other unusable
    // answers in these rows are Refusal: a 500, a 404, malformed JSON, HTML, a top-level JSON list
    // and an empty body. A dropped connection and a cut-short body are Transport.
    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("places");

        QTest::newRow("address") << ScriptedAnswer::json(200, QByteArray("{\"display_name\":\"Way 3, Muscat\",\"address\":{\"road\":\"Way 3\",\"country_code\":\"om\"}}"))
                                 << Failure::None << 1;
        QTest::newRow("nothing-there") << ScriptedAnswer::json(200, QByteArray("{\"error\":\"Unable to geocode\"}"))
                                       << Failure::None << 0;
        QTest::newRow("server-error") << ScriptedAnswer::json(500, QByteArray("{\"error\":{\"code\":500}}")) << Failure::Refusal << 0;
        QTest::newRow("not-found") << ScriptedAnswer::raw(404, "no such endpoint") << Failure::Refusal << 0;
        QTest::newRow("malformed-json") << ScriptedAnswer::json(200, QByteArray("{\"address\":")) << Failure::Refusal << 0;
        QTest::newRow("html") << ScriptedAnswer::raw(200, "<html>", "text/html") << Failure::Refusal << 0;
        QTest::newRow("json-list") << ScriptedAnswer::json(200, QByteArray("[]")) << Failure::Refusal << 0;
        QTest::newRow("empty-body") << ScriptedAnswer::raw(200, "", "application/json") << Failure::Refusal << 0;
        QTest::newRow("dropped") << ScriptedAnswer::drop() << Failure::Transport << 0;
        // A body ended before its full length is Transport, not Refusal, even though the status
        // was 200.
        QTest::newRow("cut-short") << ScriptedAnswer::json(200, QByteArray("{\"address\":{\"road\":\"Way 3\"}}")).cutShort()
                                   << Failure::Transport << 0;
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(Failure, failure);
        QFETCH(int, places);

        m_server.on("GET", "/geo/reverse", answer);
        NominatimReverseGeocoder geocoder(base());
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate(23.5880, 58.3829));
        QCOMPARE(failureOf(outcome.error), failure);
        QCOMPARE(outcome.places.size(), places);
        QTest::qWait(20);
        QCOMPARE(outcome.calls, 1);
    }

    void transportFailures_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("no-connection") << true;
        QTest::newRow("timed-out") << false;
    }
    // Both rows must fail as Transport: a port that refuses, and a route that never answers within
    // the timeout argument of 0.3.
    void transportFailures()
    {
        QFETCH(bool, refused);
        // A server of its own: the silent route must not reach the next test.
        LoopbackHttpServer silent;
        QVERIFY(silent.listen());
        silent.on("GET", "/geo/reverse", ScriptedAnswer::silence());
        const QUrl address(refused ? refusingBaseUrl() + u"geo/"_qs : silent.baseUrl() + u"geo/"_qs);
        NominatimReverseGeocoder geocoder(address, 0.3);
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate(23.5880, 58.3829));
        QCOMPARE(failureOf(outcome.error), Failure::Transport);
        // A transport failure is still reported under GeoServiceError's domain.
        QCOMPARE(outcome.error->domain, GeoServiceError::domain());
    }

    // The rows show the fallbacks. pedestrian gives the thoroughfare when there is no road, and
    // road wins over footway. neighbourhood or quarter gives the subLocality, town or village the
    // locality, and region the administrativeArea. name is read from the top level, and
    // country_code is upper-cased, so "om" gives "OM".
    void placemarkParts_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("expected");  // thoroughfare, number, subLocality, locality, state, postcode, country, code, name

        const QString absent = u"<absent>"_qs;
        QTest::newRow("full") << jsonObject(R"({"name":"City Centre","address":{"house_number":"12","road":"Way 3","suburb":"Al Khuwair","city":"Muscat","state":"Muscat Governorate","postcode":"133","country":"Oman","country_code":"om"}})")
                              << QStringList{u"Way 3"_qs, u"12"_qs, u"Al Khuwair"_qs, u"Muscat"_qs, u"Muscat Governorate"_qs, u"133"_qs, u"Oman"_qs, u"OM"_qs, u"City Centre"_qs};
        QTest::newRow("pedestrian-neighbourhood-town") << jsonObject(R"({"address":{"pedestrian":"Souq Lane","neighbourhood":"Mutrah","town":"Mutrah Town","region":"Coast"}})")
                                                       << QStringList{u"Souq Lane"_qs, absent, u"Mutrah"_qs, u"Mutrah Town"_qs, u"Coast"_qs, absent, absent, absent, absent};
        QTest::newRow("road-wins-over-footway") << jsonObject(R"({"address":{"footway":"Path","road":"Main Road","village":"Fanja","quarter":"Q"}})")
                                                << QStringList{u"Main Road"_qs, absent, u"Q"_qs, u"Fanja"_qs, absent, absent, absent, absent, absent};
        // Empty and whitespace-only values count as absent, so a road of two spaces and a name of
        // one space are both absent.
        QTest::newRow("blank-parts-are-absent") << jsonObject(R"({"name":" ","address":{"road":"  ","suburb":"","city":"Sur","country_code":""}})")
                                                << QStringList{absent, absent, absent, u"Sur"_qs, absent, absent, absent, absent, absent};
        // Numbers, lists and null are not taken as text, not even a list holding a single string.
        QTest::newRow("not-text") << jsonObject(R"({"address":{"road":5,"city":["Sur"],"country":null}})")
                                  << QStringList{absent, absent, absent, absent, absent, absent, absent, absent, absent};
        QTest::newRow("no-address") << jsonObject(R"({"display_name":"Somewhere"})")
                                    << QStringList{absent, absent, absent, absent, absent, absent, absent, absent, absent};
    }
    // Calls placemark directly, with no server. An absent part is shown as <absent>, so an absent
    // part and an empty string stay apart in the comparison.
    void placemarkParts()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, expected);
        const Placemark place = NominatimReverseGeocoder::placemark(answer);
        const auto shown = [](const std::optional<QString> &part) { return part.value_or(u"<absent>"_qs); };
        const QStringList actual{shown(place.thoroughfare), shown(place.subThoroughfare), shown(place.subLocality),
                                 shown(place.locality), shown(place.administrativeArea), shown(place.postalCode),
                                 shown(place.country), shown(place.isoCountryCode), shown(place.name)};
        QCOMPARE(actual, expected);
    }

    // The position is the user's whereabouts: a failure neither logs it nor
    // hands it on in its text.
    void failureSaysNothingOfThePosition()
    {
        m_server.on("GET", "/geo/reverse", ScriptedAnswer::json(500, QByteArray(R"({"error":{"code":500}})")));
        NominatimReverseGeocoder geocoder(base());
        LogCapture log;
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate(23.5880, 58.3829));
        QVERIFY(outcome.error);
        QVERIFY(!outcome.error->message.isEmpty());
        const QString said = log.text() + u'\n' + outcome.error->message;
        // Searches the log and the error text together for the leading digits of each coordinate.
        // Any message holding 23.588 or 23.5880 is caught, since each contains "23.58".
        QVERIFY2(!said.contains(u"23.58"_qs) && !said.contains(u"58.38"_qs), qPrintable(said));
    }

    // Address lines are display_name split on commas, each trimmed, with empty pieces dropped: "Al
    // Khuwair,, Muscat " gives "Al Khuwair" and then "Muscat". An answer with no display_name
    // gives no lines.
    void addressLinesComeFromTheDisplayName()
    {
        const Placemark place = NominatimReverseGeocoder::placemark(
            jsonObject(R"({"display_name":"Way 3, Al Khuwair,, Muscat , Oman","address":{"country_code":"om"}})"));
        QCOMPARE(place.addressLines, (QStringList{u"Way 3"_qs, u"Al Khuwair"_qs, u"Muscat"_qs, u"Oman"_qs}));
        QVERIFY(NominatimReverseGeocoder::placemark(jsonObject("{}")).addressLines.isEmpty());
    }

    void completionMayReleaseTheGeocoder_data()
    {
        QTest::addColumn<bool>("validCoordinate");
        QTest::newRow("answered") << true;
        // refused-at-once uses an invalid coordinate, refused without a request. Its completion
        // still runs once, and the geocoder must still be destroyed after its own completion
        // resets it.
        QTest::newRow("refused-at-once") << false;
    }
    void completionMayReleaseTheGeocoder()
    {
        QFETCH(bool, validCoordinate);
        m_server.on("GET", "/geo/reverse", ScriptedAnswer::json(200, QByteArray("{\"address\":{\"country_code\":\"ae\"}}")));
        // As the location service does: the geocoder lives in its own completion.
        auto geocoder = std::make_shared<NominatimReverseGeocoder>(base());
        std::weak_ptr<NominatimReverseGeocoder> watch = geocoder;
        int calls = 0;
        geocoder->reverseGeocode(validCoordinate ? QGeoCoordinate(25.2, 55.27) : QGeoCoordinate(),
                                 [geocoder, &calls](const QList<Placemark> &, const std::optional<PlatformError> &) mutable {
                                     ++calls;
                                     geocoder.reset();
                                 });
        // From here, only the completion's copy owns the geocoder.
        geocoder.reset();
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(watch.expired());
    }

    // Two completions are pending when the geocoder is destroyed or cancelled. One waits on an
    // answer the server delays by 100. The other, for an invalid coordinate, is queued for a later
    // turn. Neither may run.
    void releasedOrCancelledGeocoderNeverAnswers_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("released") << false;
        QTest::newRow("cancelled") << true;
    }
    void releasedOrCancelledGeocoderNeverAnswers()
    {
        QFETCH(bool, cancel);
        LoopbackHttpServer slow;
        QVERIFY(slow.listen());
        slow.on("GET", "/geo/reverse", ScriptedAnswer::json(200, QByteArray("{\"address\":{}}")).after(100));
        int calls = 0;
        {
            NominatimReverseGeocoder geocoder(QUrl(slow.baseUrl() + u"geo/"_qs));
            geocoder.reverseGeocode(QGeoCoordinate(25.2, 55.27),
                                    [&calls](const QList<Placemark> &, const std::optional<PlatformError> &) { ++calls; });
            QVERIFY(slow.waitForRequests(1));
            // Refused without a request: answered on a later turn, unless dropped first.
            geocoder.reverseGeocode(QGeoCoordinate(),
                                    [&calls](const QList<Placemark> &, const std::optional<PlatformError> &) { ++calls; });
            if (cancel) {
                geocoder.cancel();
                // cancel alone must stop both completions while the geocoder still exists; this
                // wait passes before it is destroyed.
                QTest::qWait(200);
            }
        }
        // Waits past the delayed answer once the geocoder is gone.
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }

    // A default QGeoCoordinate is invalid. It fails as Invalid, and the server records no request.
    void invalidCoordinateFailsWithoutARequest()
    {
        NominatimReverseGeocoder geocoder(base());
        const Outcome outcome = lookUp(geocoder, QGeoCoordinate());
        QCOMPARE(failureOf(outcome.error), Failure::Invalid);
        QCOMPARE(m_server.requestCount(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_NominatimReverseGeocoder)
#include "tst_NominatimReverseGeocoder.moc"
