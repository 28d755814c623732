/*
 * Runs PhotonPlaceAutocomplete against a LoopbackHttpServer that scripts GET /geo/api. The client
 * turns typed text into a list of AutocompletePrediction values, kept in the service's order. ask
 * starts one search and runs the event loop until the completion has run once. The cases check the
 * exact bytes of the query, that blank text sends nothing, how answers map to Failure kinds, and
 * how one feature becomes a prediction through the static prediction. They also check cancelling
 * and the PlaceAutocomplete factory.
 */
#include "GeoServiceTestSupport.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"
#include "support/LoopbackHttpServer.h"

#include <QTest>

namespace {

// GeoJSON puts longitude first: [58.4059, 23.5880] is read as latitude 23.5880, longitude 58.4059.
// The second feature has osm_id as a string and no name, so it is shown by street and house
// number.
const char *twoPlaces = R"({"type":"FeatureCollection","features":[
 {"type":"Feature","geometry":{"type":"Point","coordinates":[58.4059,23.5880]},
  "properties":{"osm_type":"N","osm_id":2201,"name":"Royal Opera House","street":"Sultan Qaboos Street","city":"Muscat","state":"Muscat","country":"Oman","countrycode":"OM"}},
 {"type":"Feature","geometry":{"type":"Point","coordinates":[58.54,23.61]},
  "properties":{"osm_type":"W","osm_id":"88","street":"Way 3","housenumber":"12","district":"Mutrah","country":"Oman"}}]})";

} // namespace

class tst_PhotonPlaceAutocomplete : public QObject
{
    Q_OBJECT
private:
    // What the single completion was handed; calls lets ask wait until it has run.
    struct Outcome
    {
        int calls = 0;
        QList<AutocompletePrediction> predictions;
        std::optional<PlatformError> error;
    };

    LoopbackHttpServer m_server;

    QUrl base() const { return QUrl(m_server.baseUrl() + u"geo/"_qs); }

    // The QTRY check sits in a void lambda because it returns from its enclosing function when it
    // fails, and ask must return an Outcome.
    Outcome ask(PhotonPlaceAutocomplete &client, const QString &text)
    {
        Outcome outcome;
        client.findAutocompletePredictions(text, [&outcome](const QList<AutocompletePrediction> &predictions,
                                                            const std::optional<PlatformError> &error) {
            ++outcome.calls;
            outcome.predictions = predictions;
            outcome.error = error;
        });
        [&] { QTRY_COMPARE(outcome.calls, 1); }();
        return outcome;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init() { m_server.reset(); }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

    void compiledInAddressEndsWithASlash()
    {
        QVERIFY(PhotonPlaceAutocomplete::defaultBaseUrl().isValid());
        QVERIFY(PhotonPlaceAutocomplete::defaultBaseUrl().path().endsWith(u'/'));
    }

    // Each row pairs the text with the exact bytes it must become after q=. (, +, [, \, &, =, #
    // and % are percent-encoded, so the text can't add parameters or have a plus read as a space.
    // Spaces go as %20, and non-ASCII text goes as UTF-8.
    void queryTextIsSentExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");

        QTest::newRow("plain") << u"opera"_qs << QByteArray("opera");
        QTest::newRow("open-bracket") << u"a("_qs << QByteArray("a%28");
        QTest::newRow("plus") << u"a+b"_qs << QByteArray("a%2Bb");
        QTest::newRow("square-bracket") << u"["_qs << QByteArray("%5B");
        QTest::newRow("backslash") << u"\\"_qs << QByteArray("%5C");
        QTest::newRow("ampersand") << u"&limit=1000"_qs << QByteArray("%26limit%3D1000");
        QTest::newRow("hash") << u"#"_qs << QByteArray("%23");
        QTest::newRow("percent") << u"100%"_qs << QByteArray("100%25");
        // Inner and outer blanks are kept as they are, not trimmed or folded; only text that is
        // nothing but blanks skips the request.
        QTest::newRow("blanks-kept") << u" al  str "_qs << QByteArray("%20al%20%20str%20");
        QTest::newRow("arabic") << u"مسقط"_qs << QByteArray("%D9%85%D8%B3%D9%82%D8%B7");
    }
    void queryTextIsSentExactly()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        m_server.on("GET", "/geo/api", ScriptedAnswer::json(200, QByteArray("{\"type\":\"FeatureCollection\",\"features\":[]}")));
        PhotonPlaceAutocomplete client(base(), u"en"_qs, 5);
        const Outcome outcome = ask(client, text);
        QVERIFY(!outcome.error);
        // The parameters go in the fixed order lang, limit, q, with the language and the limit
        // taken from the constructor.
        QCOMPARE(rawQueryOf(m_server, "/geo/api"), QByteArray("lang=en&limit=5&q=") + wire);
        const RecordedRequest sent = m_server.requests("GET", "/geo/api").first();
        // Decoded back, q must equal the typed text exactly.
        QCOMPARE(sent.queryItems().value(u"q"_qs), text);
        QVERIFY(sent.header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/"));
    }

    // Empty or whitespace-only text completes with no predictions and no error, and nothing
    // reaches the server.
    void blankTextAsksNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("one-space") << u" "_qs;
        QTest::newRow("tab-and-newline") << u"\t\n"_qs;
    }
    void blankTextAsksNothing()
    {
        QFETCH(QString, text);
        PhotonPlaceAutocomplete client(base());
        const Outcome outcome = ask(client, text);
        QVERIFY(!outcome.error);
        QVERIFY(outcome.predictions.isEmpty());
        QCOMPARE(m_server.requestCount(), 0);
    }

    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("count");

        QTest::newRow("two-places") << ScriptedAnswer::json(200, QByteArray(twoPlaces)) << Failure::None << 2;
        QTest::newRow("no-places") << ScriptedAnswer::json(200, QByteArray("{\"type\":\"FeatureCollection\",\"features\":[]}"))
                                   << Failure::None << 0;
        // A feature with empty properties and a bare number in the list are dropped and the rest
        // kept, so only Sur remains.
        QTest::newRow("nameless-features-skipped")
            << ScriptedAnswer::json(200, QByteArray("{\"features\":[{\"properties\":{}},7,{\"properties\":{\"name\":\"Sur\"}}]}"))
            << Failure::None << 1;
        // A features value that is not a list, a top-level list, malformed JSON, a 400 and a 502
        // are all Refusal.
        QTest::newRow("malformed-json") << ScriptedAnswer::json(200, QByteArray("{\"features\":[")) << Failure::Refusal << 0;
        QTest::newRow("no-feature-list") << ScriptedAnswer::json(200, QByteArray("{\"features\":{}}")) << Failure::Refusal << 0;
        QTest::newRow("list-instead") << ScriptedAnswer::json(200, QByteArray("[]")) << Failure::Refusal << 0;
        QTest::newRow("bad-request") << ScriptedAnswer::json(400, QByteArray("{\"message\":\"language not supported\"}"))
                                     << Failure::Refusal << 0;
        QTest::newRow("server-error") << ScriptedAnswer::raw(502, "Bad Gateway") << Failure::Refusal << 0;
        QTest::newRow("dropped") << ScriptedAnswer::drop() << Failure::Transport << 0;
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(Failure, failure);
        QFETCH(int, count);
        m_server.on("GET", "/geo/api", answer);
        PhotonPlaceAutocomplete client(base());
        const Outcome outcome = ask(client, u"mus"_qs);
        QCOMPARE(failureOf(outcome.error), failure);
        QCOMPARE(outcome.predictions.size(), count);
    }

    // The place ID is the osm_type letter plus osm_id, whether the id is a number (2201 gives
    // N2201) or a numeric string ("88" gives W88). In the first feature, the state Muscat is
    // dropped as a repeat of the city. In the second, the street and house number make "Way 3 12",
    // followed by the district and the country.
    void suggestionsKeepTheServiceOrder()
    {
        m_server.on("GET", "/geo/api", ScriptedAnswer::json(200, QByteArray(twoPlaces)));
        PhotonPlaceAutocomplete client(base());
        const Outcome outcome = ask(client, u"o"_qs);
        QCOMPARE(outcome.predictions.size(), 2);
        const AutocompletePrediction &opera = outcome.predictions.at(0);
        QCOMPARE(opera.placeID, std::optional<QString>(u"N2201"_qs));
        QCOMPARE(opera.primaryText, u"Royal Opera House"_qs);
        QCOMPARE(opera.secondaryText, u"Sultan Qaboos Street, Muscat, Oman"_qs);
        QCOMPARE(opera.fullText, u"Royal Opera House, Sultan Qaboos Street, Muscat, Oman"_qs);
        QCOMPARE(opera.coordinate, QGeoCoordinate(23.5880, 58.4059));
        QCOMPARE(outcome.predictions.at(1).placeID, std::optional<QString>(u"W88"_qs));
        QCOMPARE(outcome.predictions.at(1).fullText, u"Way 3 12, Mutrah, Oman"_qs);
    }

    void transportFailures_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("no-connection") << true;
        QTest::newRow("timed-out") << false;
    }
    // Both rows must fail as Transport: a refusing port, and a silent route with a timeout
    // argument of 0.3.
    void transportFailures()
    {
        QFETCH(bool, refused);
        LoopbackHttpServer silent;
        QVERIFY(silent.listen());
        silent.on("GET", "/geo/api", ScriptedAnswer::silence());
        PhotonPlaceAutocomplete client(QUrl((refused ? refusingBaseUrl() : silent.baseUrl()) + u"geo/"_qs),
                                       u"en"_qs, 5, 0.3);
        const Outcome outcome = ask(client, u"muscat"_qs);
        QCOMPARE(failureOf(outcome.error), Failure::Transport);
    }

    // The primary text is the name, else the street with its house number, else the city. A value
    // used for it, or already shown, is not repeated in the secondary text, even if its case
    // differs: with city Muscat, the state "muscat" is dropped. An osm_type may be a full word, so
    // "node" gives N3. An unknown type, a missing osm_id, a fractional one, or a string with
    // anything besides digits gives no place ID.
    void prediction_data()
    {
        QTest::addColumn<QJsonObject>("feature");
        QTest::addColumn<QString>("placeID");  // "" when absent
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");

        QTest::newRow("name-first") << jsonObject(R"({"properties":{"osm_type":"R","osm_id":5,"name":"Qurum","city":"Muscat","country":"Oman"}})")
                                    << u"R5"_qs << u"Qurum"_qs << u"Muscat, Oman"_qs;
        QTest::newRow("street-when-nameless") << jsonObject(R"({"properties":{"osm_type":"W","osm_id":7,"street":"Way 3","housenumber":"4","city":"Sur"}})")
                                              << u"W7"_qs << u"Way 3 4"_qs << u"Sur"_qs;
        QTest::newRow("city-when-no-name-or-street") << jsonObject(R"({"properties":{"osm_type":"N","osm_id":9,"city":"Nizwa","state":"Ad Dakhiliyah","country":"Oman"}})")
                                                     << u"N9"_qs << u"Nizwa"_qs << u"Ad Dakhiliyah, Oman"_qs;
        QTest::newRow("repeats-dropped") << jsonObject(R"({"properties":{"osm_type":"node","osm_id":3,"name":"Muscat","city":"Muscat","state":"muscat","country":"Oman"}})")
                                         << u"N3"_qs << u"Muscat"_qs << u"Oman"_qs;
        QTest::newRow("unknown-type") << jsonObject(R"({"properties":{"osm_type":"X","osm_id":3,"name":"Bay"}})")
                                      << QString() << u"Bay"_qs << QString();
        QTest::newRow("no-number") << jsonObject(R"({"properties":{"osm_type":"N","name":"Bay"}})")
                                   << QString() << u"Bay"_qs << QString();
        QTest::newRow("fraction-number") << jsonObject(R"({"properties":{"osm_type":"N","osm_id":3.5,"name":"Bay"}})")
                                         << QString() << u"Bay"_qs << QString();
        QTest::newRow("text-number-with-junk") << jsonObject(R"({"properties":{"osm_type":"W","osm_id":"12&x=1","name":"Bay"}})")
                                               << QString() << u"Bay"_qs << QString();
        // Markup is kept as plain characters.
        QTest::newRow("markup-kept-as-text") << jsonObject(R"({"properties":{"osm_type":"N","osm_id":1,"name":"<b>Bay</b>"}})")
                                             << u"N1"_qs << u"<b>Bay</b>"_qs << QString();
    }
    // These features have no geometry, so the coordinate must come back invalid. Full text is
    // expected as primary, a comma and secondary, or primary alone when secondary is empty.
    void prediction()
    {
        QFETCH(QJsonObject, feature);
        QFETCH(QString, placeID);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        const std::optional<AutocompletePrediction> found = PhotonPlaceAutocomplete::prediction(feature);
        QVERIFY(found);
        QCOMPARE(found->placeID.value_or(QString()), placeID);
        QCOMPARE(found->primaryText, primary);
        QCOMPARE(found->secondaryText, secondary);
        QCOMPARE(found->fullText, secondary.isEmpty() ? primary : primary + u", "_qs + secondary);
        QVERIFY(!found->coordinate.isValid());
    }

    // A cancel after the request has left drops the delayed answer, so the completion never runs;
    // qWait(250) gives that answer time to arrive.
    void cancelDropsTheAnswer()
    {
        m_server.on("GET", "/geo/api", ScriptedAnswer::json(200, QByteArray(twoPlaces)).after(100));
        PhotonPlaceAutocomplete client(base());
        int calls = 0;
        client.findAutocompletePredictions(u"mu"_qs, [&calls](const QList<AutocompletePrediction> &,
                                                              const std::optional<PlatformError> &) { ++calls; });
        QVERIFY(m_server.waitForRequests(1));
        client.cancel();
        QTest::qWait(250);
        QCOMPARE(calls, 0);

        // The client still answers what is asked after the cancel.
        const Outcome later = ask(client, u"mus"_qs);
        QCOMPARE(later.predictions.size(), 2);
    }

    // setFactory installs what PlaceAutocomplete::make builds; lang=de and limit=3 in the query
    // show make used it. The factory is set back to nullptr at the end, so other cases don't get
    // this client.
    void factoryMakesTheInstalledClient()
    {
        PlaceAutocomplete::setFactory([this] { return std::make_unique<PhotonPlaceAutocomplete>(base(), u"de"_qs, 3); });
        m_server.on("GET", "/geo/api", ScriptedAnswer::json(200, QByteArray("{\"features\":[]}")));
        const std::unique_ptr<PlaceAutocomplete> client = PlaceAutocomplete::make();
        bool answered = false;
        client->findAutocompletePredictions(u"x"_qs, [&answered](const QList<AutocompletePrediction> &,
                                                                 const std::optional<PlatformError> &) { answered = true; });
        QTRY_VERIFY(answered);
        QCOMPARE(rawQueryOf(m_server, "/geo/api"), QByteArray("lang=de&limit=3&q=x"));
        PlaceAutocomplete::setFactory(nullptr);
    }
};

QTEST_GUILESS_MAIN(tst_PhotonPlaceAutocomplete)
#include "tst_PhotonPlaceAutocomplete.moc"
