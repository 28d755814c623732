/*
 * Table-driven cases for the app's small helpers: the password rule, coordinate text, language
 * detection, log printing, reachability, built-in constants and bundle info, the stored country
 * code, the deep-link and notification-name values, and the keyed archive of the security record.
 * Tests that swap a platform source for an override or provider set the default back at their end,
 * so later tests see the real one.
 */
#include "support/StdoutCapture.h"

#include "core/AppValidator.h"
#include "core/CoordinateText.h"
#include "core/DeeplinkAction.h"
#include "core/LanguageDetector.h"
#include "core/LogPrinter.h"
#include "core/NetworkReachability.h"
#include "core/PostNotificationName.h"
#include "core/RemoteNotificationDeepLink.h"
#include "core/Security.h"
#include "core/UserCurrentCountryCode.h"
#include "core/Zuvel_Keys.h"
#include "core/AppTarget.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceLocale.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Reachability.h"

#include <QJsonObject>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

class tst_Helpers : public QObject
{
    Q_OBJECT
private slots:
    // The rows pin the rule: at least eight characters with an upper and a lower letter, a digit
    // and one of the marks $@!%*?&#, and nothing else; blanks, hyphen, underscore, caret, an
    // accented letter or a newline make it fail.
    void password_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("valid");
        QTest::newRow("eight-all-kinds") << u"Abcdef1!"_s << true;
        QTest::newRow("seven") << u"Abcde1!"_s << false;
        QTest::newRow("no-upper") << u"abcdefg1!"_s << false;
        QTest::newRow("no-lower") << u"ABCDEFG1!"_s << false;
        QTest::newRow("no-digit") << u"Abcdefgh!"_s << false;
        QTest::newRow("no-mark") << u"Abcdefgh1"_s << false;
        QTest::newRow("every-mark") << u"Aa1$@!%*?&#"_s << true;
        QTest::newRow("trailing-blank") << u"Abcdef1! "_s << false;
        QTest::newRow("inner-blank") << u"Abc def1!"_s << false;
        QTest::newRow("hyphen") << u"Abc-def1!"_s << false;
        QTest::newRow("underscore") << u"Abc_def1!"_s << false;
        QTest::newRow("caret-not-a-mark") << u"Abcdef1^"_s << false;
        QTest::newRow("accented-letter") << u"Abcdéf1!"_s << false;
        // Non-ASCII digits such as Arabic-Indic or fullwidth one count as the digit, while an
        // accented letter is refused, so only the digit check reaches beyond ASCII.
        QTest::newRow("arabic-indic-digit") << u"Abcdef\u0661!"_s << true;
        QTest::newRow("fullwidth-digit") << u"Abcdef\uFF11!"_s << true;
        QTest::newRow("newline-inside") << u"Abcd\nef1!"_s << false;
        // "Aa1!" plus 196 letters makes exactly 200 characters, which still passes.
        QTest::newRow("two-hundred") << (u"Aa1!"_s + QString(196, u'x')) << true;
        QTest::newRow("empty") << QString() << false;
    }

    void password()
    {
        QFETCH(QString, password);
        QFETCH(bool, valid);
        QCOMPARE(AppValidator::shared().checkIsValidPassword(password), valid);
    }

    // An absent password fails like the empty one.
    void absentPasswordIsInvalid() { QVERIFY(!AppValidator::shared().checkIsValidPassword(std::nullopt)); }

    // The rows fix the format: like %.15g, with ".0" added to a whole number, and exponent form
    // below 0.0001 and from 1e15 up.
    void coordinateText_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        QTest::newRow("default-latitude") << 23.5832831 << u"23.5832831"_s;
        QTest::newRow("default-longitude") << 58.2835757 << u"58.2835757"_s;
        QTest::newRow("whole-number") << 24.0 << u"24.0"_s;
        QTest::newRow("zero") << 0.0 << u"0.0"_s;
        QTest::newRow("negative-whole") << -58.0 << u"-58.0"_s;
        QTest::newRow("small-uses-exponent") << 0.00005 << u"5e-05"_s;
        QTest::newRow("small-negative") << -0.00005 << u"-5e-05"_s;
        QTest::newRow("just-above-exponent") << 0.0001 << u"0.0001"_s;
        // Example: 1.23456789012345678 rounds to fifteen significant digits, 1.23456789012346.
        QTest::newRow("fifteen-digits") << 1.23456789012345678 << u"1.23456789012346"_s;
        QTest::newRow("trailing-zeros-dropped") << 23.5 << u"23.5"_s;
        QTest::newRow("large-whole-below-exponent") << 123456789012345.0 << u"123456789012345.0"_s;
        QTest::newRow("large-uses-exponent") << 1e15 << u"1e+15"_s;
    }
    void coordinateText()
    {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        QCOMPARE(::coordinateText(degrees), text);
    }

    // The first preferred language decides: its language part, in any case and before a hyphen or
    // underscore, must be exactly "ar" for Arabic, so "es-AR" and "arn-CL" are not; an empty list
    // counts as English.
    void language_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<bool>("english");
        QTest::newRow("ar-OM") << QStringList{u"ar-OM"_s} << true << false;
        QTest::newRow("ar") << QStringList{u"ar"_s, u"en"_s} << true << false;
        QTest::newRow("AR-upper") << QStringList{u"AR_OM"_s} << true << false;
        QTest::newRow("en-GB") << QStringList{u"en-GB"_s, u"ar"_s} << false << true;
        QTest::newRow("es-AR-not-arabic") << QStringList{u"es-AR"_s} << false << false;
        QTest::newRow("fr-not-arabic") << QStringList{u"fr-CA"_s} << false << false;
        QTest::newRow("none") << QStringList{} << false << true;
        QTest::newRow("arn-not-arabic") << QStringList{u"arn-CL"_s} << false << false;
    }

    void language()
    {
        QFETCH(QStringList, languages);
        QFETCH(bool, arabic);
        QFETCH(bool, english);
        // The override stands in for the device's preferred languages and is cleared afterwards so
        // later tests see the real list.
        DeviceLocale::setPreferredLanguagesOverride(languages);
        QCOMPARE(LanguageDetector::isArabic(), arabic);
        QCOMPARE(LanguageDetector::isEnglish(), english);
        DeviceLocale::setPreferredLanguagesOverride(std::nullopt);
    }

    // printLog writes each message whatever its type, even with allowLogType set to Idle and the
    // message tagged Network, and prints a number like text, each line with the same prefix.
    void printLogPrintsWhateverTheType()
    {
        StdoutCapture capture;
        LogPrinter::printLog(u"hello"_s, LogType::Nil);
        LogPrinter::printLog(42);
        LogPrinter::allowLogType = LogType::Idle;
        LogPrinter::printLog(u"again"_s, LogType::Network);
        // text() ends the capture before reading, so QtTest's own output does not land in the
        // file.
        QCOMPARE(capture.text(), QByteArray("LogPrinter printLog ===> hello\n"
                                            "LogPrinter printLog ===> 42\n"
                                            "LogPrinter printLog ===> again\n"));
    }

    // Only NotReachable counts as offline; Wi-Fi and cellular both count as connected.
    void reachability_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("connected");
        QTest::newRow("offline") << int(Reachability::Status::NotReachable) << false;
        QTest::newRow("wifi") << int(Reachability::Status::ReachableViaWiFi) << true;
        QTest::newRow("cellular") << int(Reachability::Status::ReachableViaWWAN) << true;
    }

    void reachability()
    {
        QFETCH(int, status);
        QFETCH(bool, connected);
        // The lambda copies the row's status, so it still holds after this scope; setting nullptr
        // afterwards keeps the stub out of later tests.
        Reachability::setStatusProvider([status] { return static_cast<Reachability::Status>(status); });
        QCOMPARE(isConnectedToInternet(), connected);
        Reachability::setStatusProvider(nullptr);
    }

    // Checks built-in values: the default country, a base URL ending with a slash, two equal maps
    // keys of 39 URL-safe characters, and a store link with a scheme.
    void constants()
    {
        QCOMPARE(defaultAppCountryCode(), u"OM"_s);
        QVERIFY(mvApiBaseUrl().endsWith(u'/'));
        QVERIFY(QUrl(mvApiBaseUrl()).isValid());
        // Setting the base URL is refused once it has been read, as the lines above just did.
        QVERIFY(!Zuvel_Keys::setApiBaseUrlForTesting(u"http://127.0.0.1:1/"_s)); // already read
        QCOMPARE(mvGoogleMapsApiKey(), mvGoogleMapsBrowserKey());
        QCOMPARE(mvGoogleMapsApiKey().size(), 39);
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{39}$"_s).match(mvGoogleMapsApiKey()).hasMatch());
        QVERIFY(QUrl(appStoreURL()).isValid());
        QVERIFY(!QUrl(appStoreURL()).scheme().isEmpty());
        // The store link names the app by its id, letter case included, and
        // keeps it once made into an address.
        QVERIFY(appStoreURL().endsWith(Bundle::main().infoDictionary().value(u"CFBundleIdentifier"_s).toString()));
        // Parsing strictly and printing back must give the same text, so the link needs no
        // percent-encoding or normalising.
        QCOMPARE(QUrl(appStoreURL(), QUrl::StrictMode).toString(), appStoreURL());
    }

    // The bundle's short version must equal the build's project version, and the target name must
    // equal the bundle name.
    void infoDictionary()
    {
        const QJsonObject info = Bundle::main().infoDictionary();
        QCOMPARE(info.value(u"CFBundleName"_s).toString(), u"Zuvel"_s);
        QCOMPARE(info.value(u"CFBundleShortVersionString"_s).toString(), QStringLiteral(ZUVEL_PROJECT_VERSION));
        QCOMPARE(AppTarget::getTargetName(), u"Zuvel"_s);
    }

    // The stored code starts empty, keeps the case it was given, and is cleared by storing an
    // empty text.
    void currentCountryCode()
    {
        QCOMPARE(userCurrentCountryCode(), QString());
        setUserCurrentCountryCode(u"om"_s);
        QCOMPARE(userCurrentCountryCode(), u"om"_s);
        setUserCurrentCountryCode(QString());
    }

    // Raw values parse only on an exact, case-sensitive match with no blanks; a default deep link
    // is not from a push, has no order id and acts as schedule.
    void deepLinkModel()
    {
        QCOMPARE(DeeplinkAction::fromRawValue(u"schedule"_s), std::optional<DeeplinkAction>(DeeplinkAction::schedule));
        QCOMPARE(DeeplinkAction::fromRawValue(u"track"_s), std::optional<DeeplinkAction>(DeeplinkAction::track));
        for (const QString &bad : {u"Track"_s, u" track"_s, QString(), u"track "_s})
            QVERIFY(!DeeplinkAction::fromRawValue(bad));

        const RemoteNotificationDeepLink pending;
        QVERIFY(!pending.isFromPush());
        QCOMPARE(pending.orderId(), QString());
        QCOMPARE(pending.action(), std::optional<DeeplinkAction>(DeeplinkAction::schedule));
        const RemoteNotificationDeepLink link(true, u"N1"_s, DeeplinkAction::track);
        QVERIFY(link.isFromPush());
        QCOMPARE(link.orderId(), u"N1"_s);
        QCOMPARE(link.action(), std::optional<DeeplinkAction>(DeeplinkAction::track));

        // The names' raw values are the notification keys, matched case-sensitively.
        QCOMPARE(PostNotificationName(PostNotificationName::remoteNotificaion).rawValue(), u"PostRemoteNotification"_s);
        QCOMPARE(PostNotificationName(PostNotificationName::scheduleNotification).rawValue(),
                 u"PostScheduleRemoteNotification"_s);
        QCOMPARE(PostNotificationName::fromRawValue(u"PostRemoteNotification"_s),
                 std::optional<PostNotificationName>(PostNotificationName::remoteNotificaion));
        QVERIFY(!PostNotificationName::fromRawValue(u"postRemoteNotification"_s));
    }

    // Encoding writes every field under its archive key, an empty refresh token as an empty string
    // rather than leaving it out, and archiving then unarchiving gives each field back.
    void securityRecordRoundTrip()
    {
        Security record;
        record.password = u"p"_s;
        record.authToken = u"a"_s;
        record.refreshToken = QString(); // empty is a present text
        record.authTokenId = u"i"_s;
        record.deviceToken = u"d"_s;
        QVariantMap coder;
        record.encode(coder);
        QCOMPARE(coder, (QVariantMap{{u"password"_s, u"p"_s}, {u"UserAuthToken"_s, u"a"_s}, {u"RefreshAuthToken"_s, u""_s},
                                     {u"IdAuthToken"_s, u"i"_s}, {u"QDTNDeviceToken"_s, u"d"_s}}));
        const std::optional<Security> back = Security::unarchive(record.archivedData());
        QVERIFY(back);
        QCOMPARE(back->password, u"p"_s);
        QCOMPARE(back->authToken, u"a"_s);
        QCOMPARE(back->refreshToken, QString());
        QCOMPARE(back->authTokenId, u"i"_s);
        QCOMPARE(back->deviceToken, u"d"_s);
    }

    void securityRecordRestoreFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // invalid: remove the key
        QTest::newRow("no-IdAuthToken") << u"IdAuthToken"_s << QVariant();
        QTest::newRow("number-password") << u"password"_s << QVariant(5);
        QTest::newRow("null-device-token") << u"QDTNDeviceToken"_s << QVariant::fromValue(nullptr);
    }

    void securityRecordRestoreFails()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap coder;
        // A default record is encoded first so each other key is valid and only the row's key can
        // make the restore fail.
        Security().encode(coder);
        if (value.isValid())
            coder.insert(key, value);
        else
            coder.remove(key);
        QVERIFY(!Security::fromCoder(coder));
        // Both the coder path and the archive round trip must refuse the broken record.
        QVERIFY(!Security::unarchive(KeyedArchive::archivedData(coder)));
    }
};

// Runs with a core application and no GUI, since nothing here needs widgets.
QTEST_GUILESS_MAIN(tst_Helpers)
#include "tst_Helpers.moc"
