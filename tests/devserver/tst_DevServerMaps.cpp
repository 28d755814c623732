// The development server's map of the demo area: its geocoding in the
// shapes of Nominatim and Photon, its service zones, and the map tiles it
// draws itself.

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>
#include <QtMath>
#include <cmath>
#include <memory>

#include "DevServerCalls.h"
#include "DevServerProcess.h"

using namespace Qt::StringLiterals;

namespace {

// The app's default point, away from every service zone.
constexpr double DefaultLat = 23.5832831;
// The default point goes into the reverse-geocoding rows with seven decimals and into the zone
// checks with 15 significant digits; both forms reproduce these constants exactly.
constexpr double DefaultLng = 58.2835757;

// A tile address in the standard XYZ scheme at zoom z. Column x counts eastward from longitude
// -180 and row y counts southward from the top of the world.
struct Tile
{
    int z = 0;
    int x = 0;
    int y = 0;

    // Builds the server's tile address, for example Tile{12, 2713, 1771} gives
    // tiles/12/2713/1771.png.
    [[nodiscard]] QString path() const { return u"tiles/%1/%2/%3.png"_s.arg(z).arg(x).arg(y); }
};

// The standard XYZ tile holding a point.
Tile tileAt(double lat, double lng, int z)
{
    // ldexp(1.0, z) is 2^z as a double, the number of tiles along each side at that zoom, for
    // example 4096 at zoom 12.
    const double n = std::ldexp(1.0, z);
    const double s = std::sin(qDegreesToRadians(lat));
    // x scales longitude linearly across n columns. y uses the Mercator projection, where
    // log((1+s)/(1-s))/2 is the projected latitude, so dividing by 4π and subtracting from 0.5
    // gives the fraction of the map height from the top. For lat 23.6, lng 58.45, z 12: x =
    // 238.45/360·4096 ≈ 2713.0 → 2713, and y ≈ 0.4325·4096 ≈ 1771.5 → 1771.
    return Tile{z, int((lng + 180.0) / 360.0 * n), int((0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * n)};
}

// The colour most pixels of an image have.
QRgb commonestColour(const QImage &image)
{
    // Alpha is masked off with RGB_MASK, so one colour seen at different opacities is counted as a
    // single colour.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    }
    // Because most starts at -1, the first entry always wins the first comparison. An empty image
    // leaves the hash empty and returns 0. Ties go to whichever colour QHash yields first, which
    // is unspecified.
    QRgb commonest = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return commonest;
}

// The words of a feature, lower case, split at anything but letters and digits.
QStringList featureWords(const QJsonObject &feature)
{
    // Collects the text fields a result could have matched on. A missing key adds only a separator
    // space.
    const QJsonObject properties = feature.value(u"properties").toObject();
    QString text;
    // Each field gets a trailing space. Words are only flushed on a non-letter, so this space also
    // ends the last word of the last field.
    for (const QString &key : {u"name"_s, u"street"_s, u"district"_s, u"city"_s, u"state"_s, u"country"_s})
        text += properties.value(key).toString().toLower() + u' ';
    QStringList words;
    QString word;
    // Splits at every character that is not a letter or digit, for example "Al-Khuwair" gives "al"
    // and "khuwair". The text was lowered above, so the words are already lower case.
    for (const QChar c : std::as_const(text)) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    return words;
}

// The name of each feature, in answer order. A feature without a name contributes an empty string,
// so positions stay aligned and names.value(0) is the first result.
QStringList featureNames(const QJsonArray &features)
{
    QStringList names;
    for (const QJsonValue &feature : features)
        names.append(feature.toObject().value(u"properties").toObject().value(u"name").toString());
    return names;
}

// Percent-encodes everything outside the unreserved URL characters. Typed '&', '+' or '%'
// therefore stay inside q instead of splitting or altering the query; for example "a+b" becomes
// "a%2Bb" and "%" becomes "%25".
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Every slot talks to the one server process started in initTestCase, over one shared network
// manager. Slots that need a signed-in user reuse the token taken there.
class tst_DevServerMaps : public QObject
{
    Q_OBJECT

private:
    // Created in initTestCase and released in cleanupTestCase, so it outlives every test slot.
    std::unique_ptr<DevServerProcess> m_server;
    QNetworkAccessManager m_network;
    // Bearer token from the demo login. It is sent only when get is called with signedIn set.
    QString m_token;

    // Sends a bodiless GET and returns the parsed Answer. The Authorization value is empty unless
    // signedIn asks for the token.
    Answer get(const QString &path, bool signedIn = false)
    {
        return send(m_network, "GET", m_server->url(path), {}, signedIn ? bearer(m_token) : QByteArray());
    }

    // The typed text is encoded, but more is appended raw, so it must start with '&' and already
    // be URL-safe. A non-object answer or one without features yields an empty array.
    QJsonArray features(const QString &typed, const QString &more = {})
    {
        const Answer answer = get(u"geo/api?q="_s + encoded(typed) + more);
        return answer.json.object().value(u"features").toArray();
    }

private slots:
    // The server must be listening before the login can succeed. The token kept here is needed
    // later by the orders and geofence slots.
    void initTestCase()
    {
        m_server = std::make_unique<DevServerProcess>();
        QVERIFY(m_server->waitUntilListening());
        // Logs in as the demo account with a JSON body of username and password.
        const Answer signedIn = send(m_network, "POST", m_server->url(u"login/"_s),
                                     json({{u"username"_s, QString::fromLatin1(DemoEmail)}, {u"password"_s, QString::fromLatin1(DemoPassword)}}));
        m_token = signedIn.data().value(u"access_token").toString();
        // Without a token every signed-in request later in the run would be refused, so the whole
        // case stops here.
        QVERIFY(!m_token.isEmpty());
    }

    void cleanupTestCase()
    {
        m_server.reset();
    }

    // Each answer (or a part of it) has exactly the keys the app's geocoding
    // clients read, each of the JSON kind they read.
    void answerShapes_data()
    {
        // path is the request, part picks a piece of the answer (empty for all of it, "0" for an
        // array's first item, "features/0/geometry" for nested keys), and shape lists each
        // expected key with a letter for its JSON kind.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QStringList>("shape");

        const QStringList nominatim = {
            u"place_id:n"_s, u"licence:s"_s, u"osm_type:s"_s, u"osm_id:n"_s, u"lat:s"_s, u"lon:s"_s, u"category:s"_s, u"type:s"_s,
            u"place_rank:n"_s, u"importance:n"_s, u"addresstype:s"_s, u"name:s"_s, u"display_name:s"_s, u"address:o"_s, u"boundingbox:a"_s,
        };
        const QStringList area = {u"suburb:s"_s, u"city:s"_s, u"state:s"_s, u"postcode:s"_s, u"country:s"_s, u"country_code:s"_s};
        // A street address is the area address plus road. Rows at a point away from roads expect
        // the area keys alone.
        const QStringList street = area + QStringList{u"road:s"_s};
        const QStringList photon = {
            u"osm_type:s"_s, u"osm_id:n"_s, u"osm_key:s"_s, u"osm_value:s"_s, u"type:s"_s, u"name:s"_s,
            u"postcode:s"_s, u"district:s"_s, u"city:s"_s, u"state:s"_s, u"country:s"_s, u"countrycode:s"_s,
        };
        const QString opera = u"geo/reverse?format=jsonv2&lat=23.6144&lon=58.471&addressdetails=1"_s;
        const QString defaultPoint = u"geo/reverse?format=jsonv2&lat=%1&lon=%2&addressdetails=1"_s.arg(DefaultLat, 0, 'f', 7).arg(DefaultLng, 0, 'f', 7);
        // A point with no road near it, used to show that road is left out of the address there.
        const QString awayFromRoads = u"geo/reverse?format=jsonv2&lat=23.5650000&lon=58.4550000&addressdetails=1"_s;

        QTest::newRow("reverse-place") << opera << QString() << nominatim;
        QTest::newRow("reverse-place-address") << opera << u"address"_s << street;
        QTest::newRow("reverse-road") << defaultPoint << QString() << nominatim;
        QTest::newRow("reverse-road-address") << defaultPoint << u"address"_s << street;
        QTest::newRow("reverse-area") << awayFromRoads << QString() << nominatim;
        QTest::newRow("reverse-area-address") << awayFromRoads << u"address"_s << area;
        // Search answers are a top-level array, so part "0" checks its first result.
        QTest::newRow("search-result") << u"geo/search?q=opera&format=jsonv2"_s << u"0"_s << nominatim;
        QTest::newRow("autocomplete") << u"geo/api?q=opera&limit=5&lang=en"_s << QString() << QStringList{u"type:s"_s, u"features:a"_s};
        QTest::newRow("autocomplete-feature") << u"geo/api?q=opera&limit=5&lang=en"_s << u"features/0"_s
                                              << QStringList{u"type:s"_s, u"geometry:o"_s, u"properties:o"_s};
        QTest::newRow("autocomplete-geometry") << u"geo/api?q=opera"_s << u"features/0/geometry"_s << QStringList{u"type:s"_s, u"coordinates:a"_s};
        // Places carry a street, places with a house number add housenumber, and the road row
        // instead carries an extent and no street.
        QTest::newRow("autocomplete-place") << u"geo/api?q=opera"_s << u"features/0/properties"_s << photon + QStringList{u"street:s"_s};
        QTest::newRow("autocomplete-house-number") << u"geo/api?q=zubair"_s << u"features/0/properties"_s
                                                   << photon + QStringList{u"street:s"_s, u"housenumber:s"_s};
        QTest::newRow("autocomplete-road") << u"geo/api?q=muttrah%20corniche"_s << u"features/0/properties"_s << photon + QStringList{u"extent:a"_s};
    }

    void answerShapes()
    {
        QFETCH(QString, path);
        QFETCH(QString, part);
        QFETCH(QStringList, shape);
        const Answer answer = get(path);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.contentType.startsWith("application/json"));
        // Array answers are wrapped the same way as object answers so that partOf can walk into
        // either.
        const QJsonValue value = partOf(answer.json.isArray() ? QJsonValue(answer.json.array()) : QJsonValue(answer.json.object()), part);
        // On failure the message names the part that was not an object.
        QVERIFY2(value.isObject(), qPrintable(part));
        // The expected keys are sorted before comparing, so each row can list them in any order.
        shape.sort();
        QCOMPARE(shapeOf(value.toObject()), shape);
    }

    void reverseGeocoding_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        // Rows with status 400 leave every later column empty.
        QTest::addColumn<QString>("countryCode"); // empty: "Unable to geocode"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("road");        // empty: no road
        QTest::addColumn<QString>("suburb");

        QTest::newRow("near-a-place") << u"lat=23.6146&lon=58.4712&format=jsonv2"_s << 200 << u"om"_s << u"Royal Opera House Muscat"_s
                                      << u"Sultan Qaboos Street"_s << u"Shati Al Qurum"_s;
        QTest::newRow("on-a-road") << u"lat=23.5900&lon=58.4300"_s << 200 << u"om"_s << u"Sultan Qaboos Street"_s << u"Sultan Qaboos Street"_s
                                   << u"Al Khuwair"_s;
        // The default point lies on a road, so the result's name is the road itself.
        QTest::newRow("default-point") << u"lat=23.5832831&lon=58.2835757&format=jsonv2&addressdetails=1"_s << 200 << u"om"_s
                                       << u"Al Matar Street"_s << u"Al Matar Street"_s << u"Al Matar"_s;
        QTest::newRow("away-from-roads") << u"lat=23.565&lon=58.455"_s << 200 << u"om"_s << u"Madinat Al Sultan Qaboos"_s << QString()
                                         << u"Madinat Al Sultan Qaboos"_s;
        // Sea inside the demo area, and sea inside a zone's outline, both answer 200 with an
        // "Unable to geocode" error rather than a refusal.
        QTest::newRow("sea-of-the-demo-area") << u"lat=23.70&lon=58.40"_s << 200 << QString() << QString() << QString() << QString();
        QTest::newRow("sea-inside-a-zone-outline") << u"lat=23.64&lon=58.45"_s << 200 << QString() << QString() << QString() << QString();
        // Outside the detailed area a point in Oman still resolves to the country, with no road or
        // suburb.
        QTest::newRow("oman-beyond-the-area") << u"lat=21.0&lon=57.0&format=jsonv2"_s << 200 << u"om"_s << u"Oman"_s << QString() << QString();
        QTest::newRow("place-beyond-the-area") << u"lat=25.1972&lon=55.2797"_s << 200 << u"ae"_s << u"The Dubai Mall"_s
                                               << u"Financial Centre Road"_s << u"Downtown Dubai"_s;
        QTest::newRow("open-sea") << u"lat=15.0&lon=65.0"_s << 200 << QString() << QString() << QString() << QString();
        // Invalid input, such as an out-of-range latitude, a missing longitude, a non-numeric
        // value or an unserved format, is refused with 400.
        QTest::newRow("latitude-out-of-range") << u"lat=95&lon=58"_s << 400 << QString() << QString() << QString() << QString();
        QTest::newRow("longitude-missing") << u"lat=23.6"_s << 400 << QString() << QString() << QString() << QString();
        QTest::newRow("latitude-not-a-number") << u"lat=north&lon=58"_s << 400 << QString() << QString() << QString() << QString();
        QTest::newRow("format-not-served") << u"lat=23.6144&lon=58.471&format=xml"_s << 400 << QString() << QString() << QString() << QString();
    }

    void reverseGeocoding()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, countryCode);
        QFETCH(QString, name);
        QFETCH(QString, road);
        QFETCH(QString, suburb);
        const Answer answer = get(u"geo/reverse?"_s + query);
        QCOMPARE(answer.status, status);
        const QJsonObject result = answer.json.object();
        // Refusals carry error as an object with a message. The "Unable to geocode" case instead
        // carries error as a plain string and is checked next.
        if (status != 200) {
            QVERIFY(result.value(u"error").toObject().contains(u"message"));
            return;
        }
        if (countryCode.isEmpty()) {
            QCOMPARE(result.value(u"error").toString(), u"Unable to geocode"_s);
            return;
        }
        const QJsonObject address = result.value(u"address").toObject();
        QCOMPARE(address.value(u"country_code").toString(), countryCode);
        QCOMPARE(result.value(u"name").toString(), name);
        QCOMPARE(address.value(u"road").toString(), road);
        // value().toString() gives "" for a missing key too, so this separately requires road to
        // be absent, not present and empty, when no road is expected.
        QCOMPARE(address.contains(u"road"), !road.isEmpty());
        QCOMPARE(address.value(u"suburb").toString(), suburb);
        // display_name must begin with the result's own name.
        QVERIFY(result.value(u"display_name").toString().startsWith(name));
        // Latitude and longitude come back as JSON strings, in the Nominatim manner.
        QVERIFY(result.value(u"lat").isString());
        QVERIFY(result.value(u"lon").isString());
    }

    void autocompleteMatching_data()
    {
        // found must all appear and notFound must not. A non-empty first must be the first result,
        // and an empty found demands no results at all.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("notFound");
        QTest::addColumn<QString>("first");

        const QString opera = u"Royal Opera House Muscat"_s;
        QTest::newRow("start-of-a-word") << u"oper"_s << QStringList{opera} << QStringList() << opera;
        // Typed text matches only at the start of a word, so "pera" does not find "Opera".
        QTest::newRow("not-inside-a-word") << u"pera"_s << QStringList() << QStringList{opera} << QString();
        QTest::newRow("any-case-any-order") << u"MOSQUE grand"_s << QStringList{u"Sultan Qaboos Grand Mosque"_s} << QStringList()
                                            << u"Sultan Qaboos Grand Mosque"_s;
        // Accents are folded both ways: unaccented typing finds accented names, and accented
        // typing finds names with or without accents.
        QTest::newRow("accent-not-typed") << u"kargeen cafe"_s << QStringList{u"Kargeen Café"_s} << QStringList() << u"Kargeen Café"_s;
        QTest::newRow("accent-typed") << u"Café"_s << QStringList{u"Kargeen Café"_s} << QStringList() << u"Kargeen Café"_s;
        QTest::newRow("accent-typed-where-none-is") << u"Mùttrah sóuq"_s << QStringList{u"Muttrah Souq"_s} << QStringList() << u"Muttrah Souq"_s;
        // Every typed word must match within the same result, so "seeb" rules out the opera house.
        QTest::newRow("every-word-must-match") << u"opera seeb"_s << QStringList() << QStringList{opera} << QString();
        // Muttrah Souq is found through its street. first is empty, so the order of these results
        // is not checked.
        QTest::newRow("the-street-of-a-place") << u"corniche"_s << QStringList{u"Seeb Corniche"_s, u"Muttrah Souq"_s, u"Muttrah Corniche"_s}
                                               << QStringList() << QString();
        // A road whose own name matches ranks before the places that are merely on that road.
        QTest::newRow("a-road-named-so-before-places-on-it") << u"muttrah corniche"_s
                                                             << QStringList{u"Muttrah Corniche"_s, u"Muttrah Souq"_s} << QStringList()
                                                             << u"Muttrah Corniche"_s;
        QTest::newRow("a-place-beyond-the-area") << u"dubai"_s << QStringList{u"The Dubai Mall"_s} << QStringList() << u"The Dubai Mall"_s;
    }

    void autocompleteMatching()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        QFETCH(QStringList, notFound);
        QFETCH(QString, first);
        // A limit of 50 keeps the default cut of 10 from hiding expected names.
        const QStringList names = featureNames(features(typed, u"&limit=50&lang=en"_s));
        for (const QString &name : std::as_const(found))
            QVERIFY2(names.contains(name), qPrintable(names.join(u", ")));
        for (const QString &name : std::as_const(notFound))
            QVERIFY2(!names.contains(name), qPrintable(names.join(u", ")));
        if (!first.isEmpty())
            QCOMPARE(names.value(0), first);
        // For rows such as "pera" and "opera seeb", any result at all fails the check.
        if (found.isEmpty())
            QVERIFY2(names.isEmpty(), qPrintable(names.join(u", ")));
    }

    // Without a limit 10 results come back. An explicit limit lowers that, and 500 raises it past
    // 10.
    void autocompleteLimit()
    {
        QCOMPARE(features(u"muscat"_s, u"&limit=2"_s).size(), 2);
        QCOMPARE(features(u"muscat"_s).size(), 10);
        QVERIFY(features(u"muscat"_s, u"&limit=500"_s).size() > 10);
    }

    // Typed text is words, never a pattern: signs only part words.
    void hostileTextIsTakenLiterally_data()
    {
        QTest::addColumn<QString>("typed");
        // Each expected word is lower case because featureWords lowers the feature's text; "OR" in
        // the typed text appears here as "or".
        QTest::addColumn<QStringList>("words"); // every result must have words starting so
        QTest::newRow("open-bracket") << u"a("_s << QStringList{u"a"_s};
        QTest::newRow("plus") << u"a+b"_s << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("square-bracket") << u"["_s << QStringList();
        QTest::newRow("backslash") << u"\\"_s << QStringList();
        // ".*" holds no letters or digits, so no words remain and no results may come back; it is
        // never read as a pattern.
        QTest::newRow("any-characters") << u".*"_s << QStringList();
        QTest::newRow("a-then-any") << u"a.*"_s << QStringList{u"a"_s};
        QTest::newRow("quote") << u"souq' OR '1'='1"_s << QStringList{u"souq"_s, u"or"_s, u"1"_s};
        QTest::newRow("percent") << u"%"_s << QStringList();
    }

    void hostileTextIsTakenLiterally()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        const Answer answer = get(u"geo/api?limit=50&q="_s + encoded(typed));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json.object().value(u"type").toString(), u"FeatureCollection"_s);
        const QJsonArray found = answer.json.object().value(u"features").toArray();
        if (words.isEmpty())
            QCOMPARE(found.size(), 0);
        for (const QJsonValue &feature : found) {
            const QStringList featureWordList = featureWords(feature.toObject());
            for (const QString &word : std::as_const(words)) {
                // Each expected word must begin at least one word of the feature, which is the
                // same prefix rule the matching tests use.
                const bool begins = std::any_of(featureWordList.cbegin(), featureWordList.cend(), [&](const QString &w) { return w.startsWith(word); });
                QVERIFY2(begins, qPrintable(featureWordList.join(u' ')));
            }
        }
        // The server process must still be running after taking these inputs.
        QCOMPARE(m_server->process().state(), QProcess::Running);
    }

    void autocompleteRefusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("no-text") << u"limit=5"_s;
        QTest::newRow("blank-text") << u"q=%20%20"_s;
        // Typed text of 201 letters must be refused.
        QTest::newRow("text-too-long") << u"q="_s + QString(201, u'a');
        QTest::newRow("limit-zero") << u"q=opera&limit=0"_s;
        QTest::newRow("limit-not-a-number") << u"q=opera&limit=many"_s;
        QTest::newRow("language-not-offered") << u"q=opera&lang=xx"_s;
    }

    void autocompleteRefusals()
    {
        QFETCH(QString, query);
        const Answer answer = get(u"geo/api?"_s + query);
        QCOMPARE(answer.status, 400);
        // Autocomplete refusals put message at the top level, unlike the Nominatim-shaped
        // endpoints, which nest it under error.
        QVERIFY(!answer.json.object().value(u"message").toString().isEmpty());
    }

    void placeSearch_data()
    {
        QTest::addColumn<QString>("query");
        // count -1 marks a row that must be refused with 400.
        QTest::addColumn<QStringList>("names"); // the results, in order; nothing for a refusal
        QTest::addColumn<int>("count");
        QTest::newRow("one-place") << u"q=opera&format=jsonv2"_s << QStringList{u"Royal Opera House Muscat"_s} << 1;
        QTest::newRow("two-words-any-case") << u"q=GRAND%20mosque"_s << QStringList{u"Sultan Qaboos Grand Mosque"_s} << 1;
        QTest::newRow("default-limit") << u"q=muscat"_s << QStringList() << 10;
        QTest::newRow("limited") << u"q=muscat&limit=2"_s << QStringList() << 2;
        // countrycodes limits results to one country, and the two Omani malls come back in this
        // order.
        QTest::newRow("country-filter") << u"q=mall&countrycodes=om"_s << QStringList{u"Oman Avenues Mall"_s, u"Mall of Oman"_s} << 2;
        QTest::newRow("other-country") << u"q=mall&countrycodes=ae"_s << QStringList{u"The Dubai Mall"_s} << 1;
        QTest::newRow("nothing-matches") << u"q=zzzz"_s << QStringList() << 0;
        QTest::newRow("empty-query") << u"q="_s << QStringList() << -1;
        QTest::newRow("limit-not-a-number") << u"q=opera&limit=x"_s << QStringList() << -1;
        QTest::newRow("format-not-served") << u"q=opera&format=geojson"_s << QStringList() << -1;
    }

    void placeSearch()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        QFETCH(int, count);
        const Answer answer = get(u"geo/search?"_s + query);
        // A negative count means a refusal is expected, with error as an object holding a message.
        if (count < 0) {
            QCOMPARE(answer.status, 400);
            QVERIFY(answer.json.object().value(u"error").toObject().contains(u"message"));
            return;
        }
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.json.isArray());
        QCOMPARE(answer.json.array().size(), count);
        QStringList found;
        for (const QJsonValue &place : answer.json.array()) {
            QVERIFY(!place.toObject().value(u"display_name").toString().isEmpty());
            found.append(place.toObject().value(u"name").toString());
        }
        // Rows with no names, such as the default-limit and limited rows, check only the count.
        if (!names.isEmpty())
            QCOMPARE(found, names);
    }

    // What the search offers, the lookup finds by its id, at the same point.
    void lookupFindsWhatAutocompleteOffers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kind");
        QTest::newRow("place") << u"opera"_s << u"N"_s;
        QTest::newRow("road") << u"muttrah corniche"_s << u"W"_s;
    }

    void lookupFindsWhatAutocompleteOffers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kind);
        // The first autocomplete result is taken; an empty answer would make first() fail.
        const QJsonObject feature = features(typed).first().toObject();
        const QJsonObject properties = feature.value(u"properties").toObject();
        // The lookup id is the osm_type letter followed by osm_id, for example "N" and 12 give
        // "N12". kind checks that places are N and roads are W.
        const QString id = properties.value(u"osm_type").toString() + QString::number(properties.value(u"osm_id").toInteger());
        QVERIFY(id.startsWith(kind));
        // GeoJSON coordinates are [longitude, latitude], so index 1 is compared with lat and index
        // 0 with lon below.
        const QJsonArray position = feature.value(u"geometry").toObject().value(u"coordinates").toArray();

        const Answer answer = get(u"geo/lookup?format=jsonv2&osm_ids="_s + id);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json.array().size(), 1);
        const QJsonObject place = answer.json.array().first().toObject();
        QCOMPARE(place.value(u"name").toString(), properties.value(u"name").toString());
        QVERIFY(!place.value(u"display_name").toString().isEmpty());
        bool ok = false;
        QVERIFY(std::abs(place.value(u"lat").toString().toDouble(&ok) - position.at(1).toDouble()) < 1e-6 && ok);
        QVERIFY(std::abs(place.value(u"lon").toString().toDouble(&ok) - position.at(0).toDouble()) < 1e-6 && ok);

        // Ids that cannot be read or found are left out, as Nominatim does.
        const Answer mixed = get(u"geo/lookup?format=jsonv2&osm_ids=N1,garbage,"_s + id + u",W1"_s);
        QCOMPARE(mixed.status, 200);
        QCOMPARE(mixed.json.array().size(), 1);
    }

    void lookupRefusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("no-ids") << u"format=jsonv2"_s;
        QTest::newRow("empty-ids") << u"osm_ids=&format=jsonv2"_s;
        // 51 ids in one request must be refused.
        QTest::newRow("too-many-ids") << u"format=jsonv2&osm_ids="_s + QStringList(51, u"N1"_s).join(u',');
        QTest::newRow("format-not-served") << u"osm_ids=N1&format=xml"_s;
    }

    void lookupRefusals()
    {
        QFETCH(QString, query);
        const Answer answer = get(u"geo/lookup?"_s + query);
        QCOMPARE(answer.status, 400);
        QVERIFY(answer.json.object().value(u"error").toObject().contains(u"message"));
    }

    void unknownLookupIsAnEmptyList()
    {
        // N1 matches no place, and the answer is an empty array rather than a refusal.
        const Answer answer = get(u"geo/lookup?format=jsonv2&osm_ids=N1"_s);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.json.isArray());
        QCOMPARE(answer.json.array().size(), 0);
    }

    // Both outcomes of the location screen can be tried: a demo order opens
    // on a served point, the app's default point is not served.
    void aDemoOrderOpensInAZoneTheDefaultPointDoesNot()
    {
        // The orders list needs the signed-in token.
        const Answer orders = get(u"orders/inprogress/"_s, true);
        QCOMPARE(orders.status, 200);
        QStringList served;
        for (const QJsonValue &value : orders.data().value(u"orders").toArray()) {
            const QJsonObject order = value.toObject();
            bool latOk = false, lngOk = false;
            const double lat = order.value(u"delivery_lat").toString().toDouble(&latOk);
            const double lng = order.value(u"delivery_lng").toString().toDouble(&lngOk);
            // Only orders that are scheduled, can be rescheduled and have readable coordinates are
            // tried against the zones.
            if (!order.value(u"delivery_isscheduled").toBool() || !order.value(u"is_schedulable").toBool() || !latOk || !lngOk)
                continue;
            // 'g' with 15 significant digits sends the coordinate without rounding it to the usual
            // 6 digits.
            const Answer zone = get(u"geofence/?latitude=%1&longitude=%2&country_code=OM"_s.arg(lat, 0, 'g', 15).arg(lng, 0, 'g', 15), true);
            // A point counts as served when the answer is 200 and carries a non-empty zone code.
            if (zone.status == 200 && !zone.data().value(u"code").toString().isEmpty())
                served.append(order.value(u"tracking_number").toString());
        }
        QVERIFY2(!served.isEmpty(), "no demo order that can be rescheduled opens inside a service zone");

        // The default point must be refused with 400 and code 4010, the same outcome as the
        // unserved rows in geofence.
        const Answer outside = get(u"geofence/?latitude=%1&longitude=%2&country_code=OM"_s.arg(DefaultLat, 0, 'g', 15).arg(DefaultLng, 0, 'g', 15), true);
        QCOMPARE(outside.status, 400);
        QCOMPARE(outside.code(), u"4010"_s);
    }

    void geofence_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        // Each served row names the expected zone code.
        QTest::addColumn<QString>("zone"); // empty: not served
        QTest::newRow("muttrah") << 23.617 << 58.564 << u"MCT-01"_s;
        QTest::newRow("ruwi") << 23.5905 << 58.5455 << u"MCT-01"_s;
        QTest::newRow("qurum") << 23.6144 << 58.471 << u"MCT-02"_s;
        QTest::newRow("bawshar") << 23.584 << 58.388 << u"MCT-03"_s;
        QTest::newRow("seeb") << 23.686 << 58.188 << u"MCT-04"_s;
        // These coordinates are the sea point reverse geocoding cannot name. It lies within a
        // zone's outline but is still not served.
        QTest::newRow("sea-inside-a-zone-outline") << 23.64 << 58.45 << QString();
        // The airport lies near the app's default point and is likewise outside every zone.
        QTest::newRow("the-airport") << 23.5933 << 58.2844 << QString();
        QTest::newRow("al-bustan-just-outside") << 23.5655 << 58.6080 << QString();
        QTest::newRow("nizwa") << 22.9333 << 57.53 << QString();
    }

    void geofence()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(QString, zone);
        // Geofence calls are signed in. Unserved points answer 400 with code 4010 instead of an
        // empty zone.
        const Answer answer = get(u"geofence/?latitude=%1&longitude=%2&country_code=OM"_s.arg(lat, 0, 'g', 15).arg(lng, 0, 'g', 15), true);
        if (zone.isEmpty()) {
            QCOMPARE(answer.status, 400);
            QCOMPARE(answer.code(), u"4010"_s);
            return;
        }
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.data().value(u"code").toString(), zone);
        QVERIFY(!answer.data().value(u"name").toString().isEmpty());
        QVERIFY(!answer.data().value(u"id").toString().isEmpty());
    }

    void tileAddresses_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        // At zoom 12 this is tile {12, 2713, 1771}, and its column and row are reused by the
        // malformed-address rows below.
        const Tile muscat = tileAt(23.6, 58.45, 12);
        QTest::newRow("in-the-area") << QByteArray("GET") << muscat.path() << 200;
        // Zoom 8 is the lowest zoom served and 19 the highest. Zoom 7 and zoom 20 at the same
        // places are refused.
        QTest::newRow("lowest-zoom") << QByteArray("GET") << tileAt(23.6, 58.45, 8).path() << 200;
        QTest::newRow("highest-zoom") << QByteArray("GET") << tileAt(23.6144, 58.471, 19).path() << 200;
        QTest::newRow("zoom-below") << QByteArray("GET") << tileAt(23.6, 58.45, 7).path() << 404;
        QTest::newRow("zoom-above") << QByteArray("GET") << tileAt(23.6144, 58.471, 20).path() << 404;
        QTest::newRow("beyond-the-area") << QByteArray("GET") << tileAt(51.5, -0.12, 12).path() << 404;
        // Zoom 10 has 1024 columns, numbered 0 to 1023, so column 1024 lies just past the edge of
        // the world.
        QTest::newRow("beyond-the-world") << QByteArray("GET") << u"tiles/10/1024/442.png"_s << 404;
        QTest::newRow("not-a-number") << QByteArray("GET") << u"tiles/12/abc/1771.png"_s << 404;
        QTest::newRow("negative") << QByteArray("GET") << u"tiles/12/-2711/1771.png"_s << 404;
        // A leading zero is refused even though "012" reads as the served zoom 12.
        QTest::newRow("leading-zero") << QByteArray("GET") << u"tiles/012/%1/%2.png"_s.arg(muscat.x).arg(muscat.y) << 404;
        QTest::newRow("no-png") << QByteArray("GET") << u"tiles/12/%1/%2"_s.arg(muscat.x).arg(muscat.y) << 404;
        QTest::newRow("other-image-type") << QByteArray("GET") << u"tiles/12/%1/%2.jpg"_s.arg(muscat.x).arg(muscat.y) << 404;
        QTest::newRow("too-deep") << QByteArray("GET") << u"tiles/12/%1/%2/3.png"_s.arg(muscat.x).arg(muscat.y) << 404;
        // A column far too large for an int must give 404.
        QTest::newRow("huge-number") << QByteArray("GET") << u"tiles/12/99999999999/1771.png"_s << 404;
        QTest::newRow("post") << QByteArray("POST") << muscat.path() << 405;
    }

    void tileAddresses()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        // Non-GET methods get a "{}" body. A POST to a valid tile address must answer 405.
        const Answer answer = send(m_network, method, m_server->url(path), method == "GET" ? QByteArray() : QByteArray("{}"));
        QCOMPARE(answer.status, status);
        if (status != 200) {
            // Refusals must have a body and be marked no-store, while served tiles carry a
            // max-age.
            QVERIFY(!answer.body.isEmpty());
            QCOMPARE(answer.cacheControl, QByteArray("no-store"));
            return;
        }
        QCOMPARE(answer.contentType, QByteArray("image/png"));
        QVERIFY2(answer.cacheControl.contains("max-age="), answer.cacheControl.constData());
        const QImage image = QImage::fromData(answer.body, "PNG");
        // Every served tile decodes as a 256 by 256 PNG.
        QCOMPARE(image.size(), QSize(256, 256));
    }

    // Sea, land outside the zones and land in a zone look different, and a
    // tile asked for again is the same tile.
    void tilesShowSeaLandAndZones()
    {
        auto commonest = [&](const Tile &tile) {
            const Answer answer = get(tile.path());
            const QImage image = QImage::fromData(answer.body, "PNG");
            return image.isNull() ? QRgb(0) : commonestColour(image);
        };
        // Sea, land outside the zones and land inside a zone are sampled from one tile each, at
        // zooms 12, 14 and 15.
        const QRgb sea = commonest(tileAt(23.78, 58.45, 12));
        const QRgb land = commonest(tileAt(23.45, 58.30, 14));
        const QRgb zone = commonest(tileAt(23.600, 58.48, 15));
        QVERIFY(sea && land && zone);
        QVERIFY(sea != land);
        QVERIFY(zone != land);
        QVERIFY(zone != sea);
        // Water is blue; the zones are tinted blue over the land.
        QVERIFY(qBlue(sea) > qRed(sea));
        QVERIFY(qBlue(land) < qRed(land));
        // The zone tint must lean further toward blue than plain land does.
        QVERIFY(qBlue(zone) - qRed(zone) > qBlue(land) - qRed(land));

        const Tile tile = tileAt(23.6144, 58.471, 13);
        // Two requests for one tile must return byte-identical bodies.
        const QByteArray first = get(tile.path()).body;
        QVERIFY(!first.isEmpty());
        QCOMPARE(get(tile.path()).body, first);
    }

    // Many clients asking for one tile at once all get it whole.
    void oneTileForManyAtOnce()
    {
        // A zoom-17 tile at the point the geofence rows place in zone MCT-01.
        const Tile tile = tileAt(23.617, 58.564, 17);
        // The unique_ptrs own the replies and delete them when the slot ends.
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        // All 12 requests are queued before the event loop runs, so they are in flight together.
        // QNetworkAccessManager opens a limited number of connections per host at once and queues
        // the rest.
        for (int i = 0; i < 12; ++i)
            replies.emplace_back(m_network.get(QNetworkRequest(m_server->url(tile.path()))));
        // qWaitFor runs the event loop for up to 15 seconds until every reply has finished.
        QVERIFY(QTest::qWaitFor([&] { return std::all_of(replies.cbegin(), replies.cend(), [](const auto &reply) { return reply->isFinished(); }); }, 15000));
        QByteArray first;
        for (const auto &reply : replies) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
            const QByteArray body = reply->readAll();
            // The first body becomes the reference, and every reply must match it byte for byte,
            // so none is cut short.
            if (first.isEmpty())
                first = body;
            QCOMPARE(body, first);
        }
        QCOMPARE(QImage::fromData(first, "PNG").size(), QSize(256, 256));
    }
};

// A QCoreApplication event loop without a GUI is enough for the network replies and the server
// process.
QTEST_GUILESS_MAIN(tst_DevServerMaps)
#include "tst_DevServerMaps.moc"
