/*
 * Runs NominatimPlaceLookup against a LoopbackHttpServer. The server scripts each answer on GET
 * /geo/lookup and records every request it gets. Most cases go through lookUp, which starts one
 * lookup, runs the event loop until the completion has run once, and returns what that completion
 * was handed. The server listens once for the whole class and is reset before each case. The cases
 * cover a found place, how each scripted answer maps to a Failure kind, identifiers refused before
 * any request is sent, transport failures, and what releasing the lookup does to its completion.
 */
#include "GeoServiceTestSupport.h"
#include "platform/geo/NominatimPlaceLookup.h"
#include "support/LoopbackHttpServer.h"

#include <QTest>

namespace {

// One result in a JSON list with lat and lon given as strings; foundPlace expects them read back
// as the numbers 23.6123 and 58.4702.
const char *operaHouse = R"([{"place_id":1,"osm_type":"node","osm_id":2201,"lat":"23.6123","lon":"58.4702",
  "name":"Royal Opera House","display_name":"Royal Opera House, Sultan Qaboos Street, Muscat, Oman"}])";

} // namespace

class tst_NominatimPlaceLookup : public QObject
{
    Q_OBJECT
private:
    // What the one completion was handed; calls lets lookUp wait until it has run.
    struct Outcome
    {
        int calls = 0;
        std::optional<Place> place;
        std::optional<PlatformError> error;
    };

    LoopbackHttpServer m_server;

    // The base URL carries a geo/ path, so requests reach the /geo/lookup route the cases script.
    QUrl base() const { return QUrl(m_server.baseUrl() + u"geo/"_qs); }

    // Starts one lookup and waits for its completion, so each case reads a finished result. The
    // completion writes into a local by reference. The QTRY timeout ends a case whose lookup never
    // answers.
    Outcome lookUp(NominatimPlaceLookup &lookup, const QString &placeID)
    {
        Outcome outcome;
        lookup.lookUpPlaceID(placeID, [&outcome](const std::optional<Place> &place, const std::optional<PlatformError> &error) {
            ++outcome.calls;
            outcome.place = place;
            outcome.error = error;
        });
        // QTRY_COMPARE returns from the function it sits in when it fails, so it is wrapped in a
        // void lambda; lookUp itself must still return an Outcome.
        [&] { QTRY_COMPARE(outcome.calls, 1); }();
        return outcome;
    }

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init() { m_server.reset(); }
    void cleanup() { LOOPBACK_VERIFY_NO_UNEXPECTED(m_server); }

    // The query holds exactly format=jsonv2 and osm_ids with the asked identifier, and the request
    // carries the app's User-Agent prefix. The name comes from name, the address from
    // display_name.
    void foundPlace()
    {
        m_server.on("GET", "/geo/lookup", ScriptedAnswer::json(200, QByteArray(operaHouse)));
        NominatimPlaceLookup lookup(base());
        const Outcome outcome = lookUp(lookup, u"N2201"_qs);
        QVERIFY(!outcome.error);
        QVERIFY(outcome.place);
        QCOMPARE(outcome.place->placeID, u"N2201"_qs);
        QCOMPARE(outcome.place->name, u"Royal Opera House"_qs);
        QCOMPARE(outcome.place->formattedAddress, u"Royal Opera House, Sultan Qaboos Street, Muscat, Oman"_qs);
        QCOMPARE(outcome.place->coordinate, QGeoCoordinate(23.6123, 58.4702));

        // The query is compared as one byte string, so the order of the parameters and their
        // encoding are fixed too, not only their values.
        QCOMPARE(rawQueryOf(m_server, "/geo/lookup"), QByteArray("format=jsonv2&osm_ids=N2201"));
        const RecordedRequest sent = m_server.requests("GET", "/geo/lookup").first();
        QVERIFY(sent.header("User-Agent").value_or(QByteArray()).startsWith("Zuvel/"));
    }

    // Each row gives a scripted answer, the Failure kind expected, whether a place comes, and its
    // name. A 200 whose body can't be used is a Refusal, the same as a 503. A dropped connection
    // is Transport.
    void answers_data()
    {
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");

        // The position may also come as JSON numbers, not only as strings.
        QTest::newRow("numbers-as-numbers")
            << ScriptedAnswer::json(200, QByteArray("[{\"lat\":23.5,\"lon\":58.25,\"name\":\"Qurum Beach\"}]"))
            << Failure::None << true << u"Qurum Beach"_qs;
        // With an empty name, the name is the part of display_name before its first comma: "Way 3,
        // Muscat" gives "Way 3".
        QTest::newRow("nameless-takes-first-address-part")
            << ScriptedAnswer::json(200, QByteArray("[{\"lat\":\"23.5\",\"lon\":\"58.25\",\"name\":\"\",\"display_name\":\"Way 3, Muscat\"}]"))
            << Failure::None << true << u"Way 3"_qs;
        // An empty list means the place is unknown: no place and no error.
        QTest::newRow("unknown-place") << ScriptedAnswer::json(200, QByteArray("[]")) << Failure::None << false << QString();
        // A result without a usable position is refused, not handed on with an invalid coordinate.
        // These rows give a missing position, text that is not a number, and a latitude of 123,
        // which is past 90.
        QTest::newRow("no-position") << ScriptedAnswer::json(200, QByteArray("[{\"name\":\"Somewhere\"}]"))
                                     << Failure::Refusal << false << QString();
        QTest::newRow("position-not-a-number") << ScriptedAnswer::json(200, QByteArray("[{\"lat\":\"north\",\"lon\":\"58\"}]"))
                                               << Failure::Refusal << false << QString();
        QTest::newRow("position-out-of-range") << ScriptedAnswer::json(200, QByteArray("[{\"lat\":\"123\",\"lon\":\"58\"}]"))
                                               << Failure::Refusal << false << QString();
        // An error object is a Refusal even under status 200.
        QTest::newRow("error-object") << ScriptedAnswer::json(200, QByteArray("{\"error\":\"bad request\"}"))
                                      << Failure::Refusal << false << QString();
        QTest::newRow("malformed-json") << ScriptedAnswer::json(200, QByteArray("[{\"lat\":")) << Failure::Refusal << false << QString();
        QTest::newRow("server-error") << ScriptedAnswer::json(503, QByteArray("[]")) << Failure::Refusal << false << QString();
        QTest::newRow("dropped") << ScriptedAnswer::drop() << Failure::Transport << false << QString();
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(Failure, failure);
        QFETCH(bool, found);
        QFETCH(QString, name);
        m_server.on("GET", "/geo/lookup", answer);
        NominatimPlaceLookup lookup(base());
        const Outcome outcome = lookUp(lookup, u"W77"_qs);
        QCOMPARE(failureOf(outcome.error), failure);
        QCOMPARE(outcome.place.has_value(), found);
        if (found)
            QCOMPARE(outcome.place->name, name);
    }

    // Each row is refused as Invalid and nothing is sent. The refused forms are: empty, no type
    // letter, a lower-case letter, a leading zero, two ids joined by a comma, an & with a further
    // parameter, a # and a trailing newline. None of them can add ids or query parts to the
    // request.
    void notAPlaceIdentifierIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("placeID");
        QTest::newRow("empty") << QString();
        QTest::newRow("no-type") << u"123"_qs;
        QTest::newRow("lower-case") << u"n123"_qs;
        QTest::newRow("leading-zero") << u"N0123"_qs;
        QTest::newRow("two-ids") << u"N1,W2"_qs;
        QTest::newRow("query-smuggled") << u"N1&format=xml"_qs;
        QTest::newRow("hash") << u"N1#"_qs;
        QTest::newRow("trailing-newline") << u"N1\n"_qs;
    }
    // Even a refusal comes through the completion, and the server records no request.
    void notAPlaceIdentifierIsRefusedWithoutARequest()
    {
        QFETCH(QString, placeID);
        NominatimPlaceLookup lookup(base());
        const Outcome outcome = lookUp(lookup, placeID);
        QCOMPARE(failureOf(outcome.error), Failure::Invalid);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // no-connection aims at refusingBaseUrl. timed-out aims at a server of its own whose route
    // never answers, with a timeout argument of 0.3 so the case ends soon. Both must come back as
    // Transport.
    void transportFailures_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("no-connection") << true;
        QTest::newRow("timed-out") << false;
    }
    void transportFailures()
    {
        QFETCH(bool, refused);
        // A server of its own keeps the silent route off m_server and out of later cases.
        LoopbackHttpServer silent;
        QVERIFY(silent.listen());
        silent.on("GET", "/geo/lookup", ScriptedAnswer::silence());
        NominatimPlaceLookup lookup(QUrl((refused ? refusingBaseUrl() : silent.baseUrl()) + u"geo/"_qs), 0.3);
        const Outcome outcome = lookUp(lookup, u"R9"_qs);
        QCOMPARE(failureOf(outcome.error), Failure::Transport);
    }

    // After the outer reset, only the completion's copy keeps the lookup alive, so the lookup is
    // destroyed from inside its own completion. The case requires the completion to run once and
    // the weak_ptr to end up expired.
    void completionMayReleaseTheLookup()
    {
        m_server.on("GET", "/geo/lookup", ScriptedAnswer::json(200, QByteArray(operaHouse)));
        auto lookup = std::make_shared<NominatimPlaceLookup>(base());
        std::weak_ptr<NominatimPlaceLookup> watch = lookup;
        int calls = 0;
        // mutable, so the captured copy can be reset inside the call.
        lookup->lookUpPlaceID(u"N2201"_qs, [lookup, &calls](const std::optional<Place> &, const std::optional<PlatformError> &) mutable {
            ++calls;
            lookup.reset();
        });
        lookup.reset();
        QTRY_COMPARE(calls, 1);
        QTRY_VERIFY(watch.expired());
    }

    // A lookup destroyed while its request is in flight never calls its completion.
    // waitForRequests makes sure the request left before the lookup goes. qWait(250) then gives
    // the delayed answer time to arrive.
    void releasedLookupNeverAnswers()
    {
        LoopbackHttpServer slow;
        QVERIFY(slow.listen());
        slow.on("GET", "/geo/lookup", ScriptedAnswer::json(200, QByteArray(operaHouse)).after(100));
        int calls = 0;
        {
            NominatimPlaceLookup lookup(QUrl(slow.baseUrl() + u"geo/"_qs));
            lookup.lookUpPlaceID(u"N2201"_qs, [&calls](const std::optional<Place> &, const std::optional<PlatformError> &) { ++calls; });
            QVERIFY(slow.waitForRequests(1));
        }
        QTest::qWait(250);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(tst_NominatimPlaceLookup)
#include "tst_NominatimPlaceLookup.moc"
