// The app's own networking layer against the development server: what the
// app sends is what the server understands, and the other way round.

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "DevServerProcess.h"

#include "core/AppError.h"
#include "core/MyOrdersViewType.h"
#include "core/TokenManager.h"
#include "core/Zuvel_Keys.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "network/OrderApiRequestBuilder.h"
#include "network/RemoteStaticPage.h"
#include "network/SupportApiRequestBuilder.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/Reachability.h"
#include "platform/geo/NominatimPlaceLookup.h"
#include "platform/geo/NominatimReverseGeocoder.h"
#include "platform/geo/PhotonPlaceAutocomplete.h"

namespace {

// Holds what one request's callback handed over: how often it ran, the data and the error. code()
// gives -1 when no error object came at all. The successful cases compare code() with 0, so they
// pass only when the callback delivers an error object with code 0 along with the data.
struct Outcome
{
    // run() waits until this rises above zero; it stays 0 when the wait times out.
    int calls = 0;
    std::optional<QJsonObject> data;
    AppErrorPtr error;

    [[nodiscard]] int code() const { return error ? error->code() : -1; }
    [[nodiscard]] QString message() const { return error ? error->msg() : QString(); }
};

// Executes the model on a fresh NetworkService and waits for its callback.
template <typename Build>
Outcome run(Build build)
{
    // Shared ownership keeps the Outcome alive for a callback that arrives after run() has already
    // returned on a timeout; the lambda holds its own copy of the pointer.
    auto outcome = std::make_shared<Outcome>();
    // build receives the completion lambda and returns the request model that execute() takes;
    // each test passes a builder call such as AuthApiRequestBuilder::signin.
    NetworkService().execute(build([outcome](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
        ++outcome->calls;
        outcome->data = data;
        outcome->error = error;
    }));
    // The wait's result is dropped. After fifteen seconds without a callback, run() returns calls
    // 0, no data and no error, so code() reads -1 and the caller's checks fail there.
    static_cast<void>(QTest::qWaitFor([&] { return outcome->calls > 0; }, 15000));
    // Returns a copy, so a late callback cannot change what the test is reading.
    return *outcome;
}

// Gives an empty string when there is no data, when the key is missing, or when the value is not a
// JSON string, because toString() on any other kind is empty.
QString text(const Outcome &outcome, const char *key)
{
    return outcome.data ? outcome.data->value(QLatin1String(key)).toString() : QString();
}

} // namespace

class tst_AppNetwork : public QObject
{
    Q_OBJECT

private:
    // A short access lifetime, so expiredAccessIsRefreshedOnTheWay can wait for the token to lapse
    // on the same server that all the other slots use.
    DevServerProcess m_server{{QStringLiteral("--access-ttl"), QStringLiteral("3")}};
    // Whatever the app writes under its documents folder during the run lands here and is removed
    // with this object.
    QTemporaryDir m_documents;

    // Signs in with the seeded demo account and stores both tokens in TokenManager, where the
    // request builders called afterwards find them.
    void signInDemo()
    {
        const Outcome signedIn = run([](ApiCallback done) {
            return AuthApiRequestBuilder::signin(SignIn::Credential::Request{QStringLiteral("demo@zuvel.test"), QStringLiteral("Demo@1234")}, done);
        });
        QCOMPARE(signedIn.code(), 0);
        QVERIFY(!text(signedIn, "access_token").isEmpty());
        // Both tokens are stored: the refresh token is what expiredAccessIsRefreshedOnTheWay needs
        // once the access token has lapsed.
        TokenManager::storeToken(text(signedIn, "access_token"), TokenKey::authToken);
        TokenManager::storeToken(text(signedIn, "refresh_token"), TokenKey::refreshToken);
    }

private slots:
    void initTestCase()
    {
        // The server must be listening before its address becomes the app's base address below.
        QVERIFY(m_server.waitUntilListening());
        QVERIFY(m_documents.isValid());
        // Points the app's documents folder at the temporary directory.
        DocumentsFolder::setOverridePath(m_documents.path());
        // Fixes the reachability answer to Wi-Fi, so the outcome does not depend on the machine's
        // own network state.
        Reachability::setStatusProvider([] { return Reachability::Status::ReachableViaWiFi; });
        // The server's root URL replaces the compiled-in base address, so every request builder
        // now targets this server. The call reports success as a bool, which is checked.
        QVERIFY(Zuvel_Keys::setApiBaseUrlForTesting(m_server.url(QString()).toString()));
    }

    void launchRequestsWithoutToken()
    {
        // Clears any stored token so that these launch-time calls are shown to work without a
        // sign-in.
        TokenManager::clearData();
        // The device is registered without a token.
        const Outcome device = run([](ApiCallback done) { return SupportApiRequestBuilder::registerDevice(done); });
        QCOMPARE(device.code(), 0);
        QVERIFY(!text(device, "device_id").isEmpty());

        const Outcome update = run([](ApiCallback done) {
            return SupportApiRequestBuilder::getAppUpdateStatus(QStringLiteral("OM"), QStringLiteral("1.0.0"), done);
        });
        // Flag 1 is what a server started without --update-flag answers; tst_DevServer's
        // updateFlagFromCommandLine starts servers that answer 2 and 4.
        QCOMPARE(update.data->value(u"update").toObject().value(u"update_flag").toInt(), 1);

        const Outcome countries = run([](ApiCallback done) { return SupportApiRequestBuilder::getServiceCountryList(done); });
        // The list holds both served and not-served countries, as supportEndpointsWithoutToken in
        // tst_DevServer checks, so it has at least two entries.
        QVERIFY(countries.data->value(u"results").toArray().size() >= 2);
    }

    void pagesOfTheDevelopmentBuildAreServed_data()
    {
        // The page is kept as an int and cast back to RemoteStaticPage::Value in the test.
        QTest::addColumn<int>("page");
        QTest::newRow("about") << int(RemoteStaticPage::about);
        QTest::newRow("support") << int(RemoteStaticPage::support);
        QTest::newRow("privacy-policy") << int(RemoteStaticPage::privacyPolicy);
    }
    void pagesOfTheDevelopmentBuildAreServed()
    {
        // Run as docs/running.md says, every page the app links (the sign-up
        // terms, the side menu) is one the development server has. The
        // server here listens on a port of its own, so the path after the
        // compiled-in base address is asked of it.
        QFETCH(int, page);
        // RemoteStaticPage is rebuilt from the int stored by the data function.
        const RemoteStaticPage p(static_cast<RemoteStaticPage::Value>(page));
        // The base address compiled into the build, as opposed to the test server's own address
        // that initTestCase set.
        const QString developmentBase = QStringLiteral(ZUVEL_API_BASE_URL);
        // urlString() starts with the current base address, mvApiBaseUrl(). The replace below
        // relies on that prefix.
        QString address = p.urlString();
        // The privacy policy has an address of its own in the build. It is tested only when that
        // address lies under the development base; otherwise the row is skipped.
        if (p == RemoteStaticPage::privacyPolicy) {
            if (!QStringLiteral(ZUVEL_PRIVACY_POLICY_URL).startsWith(developmentBase))
                QSKIP("this build links a privacy policy of its own (ZUVEL_PRIVACY_POLICY_URL)");
        } else {
            // Swaps the current base for the compiled-in development base, keeping the page path.
            // The check below then asserts the address the build would link to.
            address.replace(0, mvApiBaseUrl().size(), developmentBase);
        }
        // On failure, the full address is printed.
        QVERIFY2(address.startsWith(developmentBase), qPrintable(address));

        QNetworkAccessManager network;
        // The part after the development base is requested from the test server's own port. The
        // reply belongs to the QNetworkAccessManager, which deletes it when it leaves scope if a
        // check fails before deleteLater.
        QNetworkReply *reply = network.get(QNetworkRequest(m_server.url(address.mid(developmentBase.size()))));
        // Up to ten seconds for the page.
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(u"text/html"));
        QVERIFY(reply->readAll().contains("<html"));
        // Reached only when every check passed.
        reply->deleteLater();
    }

    void signInFailuresKeepTheServerCode()
    {
        const Outcome wrong = run([](ApiCallback done) {
            return AuthApiRequestBuilder::signin(SignIn::Credential::Request{QStringLiteral("demo@zuvel.test"), QStringLiteral("Wrong@1234")}, done);
        });
        // A refused sign-in delivers no data, only the error.
        QVERIFY(!wrong.data);
        // 4002 is the server's code for a wrong password, passed on unchanged in the error.
        QCOMPARE(wrong.code(), 4002);
        QVERIFY(!wrong.message().isEmpty());

        const Outcome unverified = run([](ApiCallback done) {
            return AuthApiRequestBuilder::signin(SignIn::Credential::Request{QStringLiteral("pending@zuvel.test"), QStringLiteral("Demo@1234")}, done);
        });
        // 4001 is the code for an account whose verification is still pending.
        QCOMPARE(unverified.code(), 4001);
    }

    void scheduleTrackAndCancel()
    {
        // The order endpoints need a token; without one the server answers 401 with 1005.
        signInDemo();
        const Outcome list = run([](ApiCallback done) { return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::InProgress, done); });
        QCOMPARE(list.code(), 0);
        QVERIFY(!list.data->value(u"orders").toArray().isEmpty());

        const Outcome zone = run([](ApiCallback done) {
            // The opera house coordinates lie in zone MCT-02. That code is reused for the time
            // slots and the schedule request, which the server refuses with 4010 when the zone
            // code does not match the place.
            return OrderApiRequestBuilder::checkServiceZone(ServiceZone::Request{QStringLiteral("om"), QStringLiteral("23.6144"), QStringLiteral("58.471")}, done);
        });
        // "code" is read from the data returned with the zone.
        QCOMPARE(text(zone, "code"), QStringLiteral("MCT-02"));

        const Outcome offered = run([&](ApiCallback done) {
            return OrderApiRequestBuilder::getTimeSlot(TimeSlot::Request{QStringLiteral("ecommerce"), QStringLiteral("C-101"),
                                                                         QStringLiteral("Bayt Al Kutub Books"), QStringLiteral("SO-50001"),
                                                                         QStringLiteral("23.6144"), QStringLiteral("58.471"), text(zone, "code")},
                                                       done);
        });
        QCOMPARE(offered.code(), 0);
        // The first slot of the first day is free. The second slot of that day is the full one
        // that tst_DevServer schedules against and gets "Slot full".
        const QJsonObject day = offered.data->value(u"timeslots").toArray().first().toObject();
        // The slot's timeslot_id and resource_ids go into the schedule request.
        const QJsonObject slot = day.value(u"slots").toArray().first().toObject();
        // JSON numbers come out as doubles, which is the kind Schedule::Request takes for resource
        // ids.
        QList<double> resources;
        for (const QJsonValue &id : slot.value(u"resource_ids").toArray())
            resources.append(id.toDouble());

        // Schedules ZV10000001 on this class's single server. The change stays in place for every
        // slot that runs after this one.
        const Outcome scheduled = run([&](ApiCallback done) {
            return OrderApiRequestBuilder::scheduleOrder(
                Schedule::Request{QStringLiteral("ZV10000001"), QStringLiteral("delivery"), QStringLiteral("C-101"),
                                  QStringLiteral("Royal Opera House Muscat"), QStringLiteral("23.6144"), QStringLiteral("58.471"),
                                  text(zone, "code"), slot.value(u"timeslot_id").toString(), resources,
                                  day.value(u"date").toString(), QStringLiteral("Ring twice"), QStringLiteral("SO-50001")},
                done);
        });
        QCOMPARE(scheduled.code(), 0);
        QVERIFY(!text(scheduled, "message").isEmpty());

        const Outcome tracking = run([](ApiCallback done) { return OrderApiRequestBuilder::getOrderTrackingHistory(QStringLiteral("ZV10000001"), done); });
        const QJsonArray history = tracking.data->value(u"trans_status").toObject().value(u"history").toArray();
        // After scheduling, the last transit history entry of ZV10000001 carries CNF.
        QCOMPARE(history.last().toObject().value(u"status_code").toString(), QStringLiteral("CNF"));

        const Outcome cancelled = run([](ApiCallback done) {
            // A different order is cancelled from the one scheduled above. Once cancelled, it is
            // listed among the completed orders.
            return OrderApiRequestBuilder::cancelOrder(QStringLiteral("ZV10000002"), QStringLiteral("Changed my mind"), done);
        });
        QCOMPARE(cancelled.code(), 0);
        const Outcome completed = run([](ApiCallback done) { return OrderApiRequestBuilder::getMyOrders(MyOrdersViewType::Completed, done); });
        // The whole completed list is searched; the test does not rely on where the cancelled
        // order sits in it.
        bool found = false;
        for (const QJsonValue &order : completed.data->value(u"orders").toArray())
            found = found || order.toObject().value(u"tracking_number").toString() == u"ZV10000002";
        QVERIFY(found);
    }

    // The app's place search, place lookup and reverse geocoder read what the
    // server answers for the demo area.
    void geocodingOfTheDemoArea()
    {
        // All three geocoders are pointed at the server's geo/ path instead of the public Photon
        // and Nominatim services.
        const QUrl geo = m_server.url(QStringLiteral("geo/"));

        PhotonPlaceAutocomplete autocomplete(geo, QStringLiteral("en"));
        std::optional<QList<AutocompletePrediction>> predictions;
        autocomplete.findAutocompletePredictions(QStringLiteral("royal op"), [&](const QList<AutocompletePrediction> &found,
                                                                                 const std::optional<PlatformError> &error) {
            // An error is turned into an empty list, so the wait below still ends and the isEmpty
            // check reports the failure.
            predictions = error ? QList<AutocompletePrediction>() : found;
        });
        // QTRY_VERIFY spins the event loop until the callback has run.
        QTRY_VERIFY(predictions.has_value());
        QVERIFY(!predictions->isEmpty());
        const AutocompletePrediction opera = predictions->first();
        QCOMPARE(opera.primaryText, QStringLiteral("Royal Opera House Muscat"));
        QCOMPARE(opera.secondaryText, QStringLiteral("Sultan Qaboos Street, Shati Al Qurum, Muscat, Muscat Governorate, Oman"));
        // The id is handed to the lookup below, so it must be present. The check holds it to the
        // form starting with N.
        QVERIFY(opera.placeID && opera.placeID->startsWith(u'N'));

        NominatimPlaceLookup lookup(geo);
        // Two levels of optional: the outer one says the callback ran, the inner one whether a
        // place came back. The error is ignored, so a failure shows up as an empty inner value.
        std::optional<std::optional<Place>> place;
        lookup.lookUpPlaceID(*opera.placeID, [&](const std::optional<Place> &found, const std::optional<PlatformError> &) { place = found; });
        QTRY_VERIFY(place.has_value());
        QVERIFY(place->has_value());
        QCOMPARE((*place)->name, opera.primaryText);
        // The coordinates must match, to within 1e-6 degrees, the ones the order requests above
        // use for the opera house.
        QVERIFY(std::abs((*place)->coordinate.latitude() - 23.6144) < 1e-6);
        QVERIFY(std::abs((*place)->coordinate.longitude() - 58.471) < 1e-6);

        NominatimReverseGeocoder reverse(geo);
        std::optional<QList<Placemark>> placemarks;
        // The point that tst_DevServer's time-slot and schedule rows call the default point. It
        // has an address here, yet the server refuses it with 4010 as lying outside every zone.
        reverse.reverseGeocode(QGeoCoordinate(23.5832831, 58.2835757),
                               [&](const QList<Placemark> &found, const std::optional<PlatformError> &error) { placemarks = error ? QList<Placemark>() : found; });
        QTRY_VERIFY(placemarks.has_value());
        // Exactly one placemark comes back for this point.
        QCOMPARE(placemarks->size(), 1);
        const Placemark defaultPoint = placemarks->first();
        QCOMPARE(defaultPoint.thoroughfare.value_or(QString()), QStringLiteral("Al Matar Street"));
        QCOMPARE(defaultPoint.subLocality.value_or(QString()), QStringLiteral("Al Matar"));
        QCOMPARE(defaultPoint.locality.value_or(QString()), QStringLiteral("Muscat"));
        QCOMPARE(defaultPoint.isoCountryCode.value_or(QString()), QStringLiteral("OM"));
        QCOMPARE(defaultPoint.postalCode.value_or(QString()), QStringLiteral("111"));

        // At sea there is no address, and that is no failure.
        std::optional<std::pair<int, bool>> atSea;
        // The count and the error flag are kept apart, so "no address" can be told from "failed".
        reverse.reverseGeocode(QGeoCoordinate(23.70, 58.40), [&](const QList<Placemark> &found, const std::optional<PlatformError> &error) {
            atSea = std::pair{int(found.size()), error.has_value()};
        });
        QTRY_VERIFY(atSea.has_value());
        QCOMPARE(atSea->first, 0);
        QCOMPARE(atSea->second, false);
    }

    // The token adapter refreshes through "/login/refresh/" and sends the request again.
    void expiredAccessIsRefreshedOnTheWay()
    {
        signInDemo();
        // The access token stored before it lapses. The raw request below uses it, bypassing the
        // app's token handling.
        const QString oldAccess = TokenManager::token(TokenKey::authToken).value_or(QString());
        QNetworkAccessManager network;
        // Sends the old token straight to the server and reports whether the answer is 401, the
        // sign that the short access lifetime has passed.
        auto expired = [&] {
            QNetworkRequest request(m_server.url(QStringLiteral("profile/")));
            // The server reads tokens under the QVX scheme. tst_DevServer's stale-token rows show
            // that a Bearer header is refused even when the token is valid.
            request.setRawHeader("Authorization", "QVX " + oldAccess.toUtf8());
            // unique_ptr deletes each reply, because the lambda runs again on every retry.
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            QSignalSpy finished(reply.get(), &QNetworkReply::finished);
            finished.wait(5000);
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
        };
        // Retried for up to fifteen seconds, until the token has expired.
        QTRY_VERIFY_WITH_TIMEOUT(expired(), 15000);

        // The app's own call with the expired token still succeeds: the token adapter refreshes it
        // and sends the request again.
        const Outcome profile = run([](ApiCallback done) { return AuthApiRequestBuilder::getUserProfile(done); });
        QCOMPARE(profile.code(), 0);
        QCOMPARE(text(profile, "email"), QStringLiteral("demo@zuvel.test"));
        // The stored access token must have changed. value_or(oldAccess) makes a missing token
        // count as unchanged, so the check fails in that case.
        QVERIFY(TokenManager::token(TokenKey::authToken).value_or(oldAccess) != oldAccess);
        // The app's request goes through QNetworkAccessManager, which tidies a doubled slash, so
        // the log shows the single-slash path. The output is read from the process with a delay,
        // hence the retry.
        QTRY_VERIFY(m_server.output().contains(QStringLiteral("POST /login/refresh/ 200")));
    }
};

QTEST_GUILESS_MAIN(tst_AppNetwork)
#include "tst_AppNetwork.moc"
