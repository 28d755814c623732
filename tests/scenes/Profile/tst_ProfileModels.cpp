// The profile answer's mapping and what the screen is given for it: the
// phone text, the settings and the badge, null and odd values included.

#include "scenes/Profile/ProfileModels.h"
#include "scenes/Profile/ProfilePresenter.h"

#include <QJsonDocument>
#include <QTest>

// Registering both optional types lets them serve as QTest data columns and be read back with
// QFETCH, which the mapping table's optional expectations need.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Parses the row's JSON text into an object. Q_ASSERT fires only in debug builds; in a release
// build, text that is not an object yields an empty QJsonObject, so the row would be mapped as if
// it were "{}".
QJsonObject object(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    Q_ASSERT(document.isObject());
    return document.object();
}

// A default-constructed optional in an expected column means the field must come out empty, not as
// a default value.
const std::optional<bool> absentBool;
const std::optional<QString> absentText;

} // namespace

class tst_ProfileModels : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a JSON answer with the fields the mapper should produce. Rows that lack
    // mobile_config expect sound and notfication to be true, because mapping() compares against a
    // default MobileConfig there.
    void mapping_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("hasMobile");
        QTest::addColumn<std::optional<QString>>("countryCode");
        QTest::addColumn<std::optional<QString>>("nationalNumber");
        QTest::addColumn<bool>("hasConfig");
        QTest::addColumn<std::optional<bool>>("sound");
        QTest::addColumn<std::optional<bool>>("notfication");
        QTest::addColumn<std::optional<bool>>("emailVerified");
        QTest::addColumn<QString>("firstName");

        // Wraps UTF-8 text in a present optional, so an expected empty string (t("")) stays
        // distinct from an absent one.
        const auto t = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("complete")
            << QByteArray(R"({"first_name":"Maryam","mobile":{"country_code":"968","national_number":"91234567"},
                             "mobile_config":{"sound":false,"notfication":true},"is_email_verified":true})")
            << true << t("968") << t("91234567") << true << std::optional(false) << std::optional(true)
            << std::optional(true) << "Maryam";
        // An empty object yields no mobile and no config. is_email_verified comes out false rather
        // than absent, and first_name comes out empty.
        QTest::newRow("empty-object") << QByteArray("{}") << false << absentText << absentText << false
                                      << std::optional(true) << std::optional(true) << std::optional(false) << "";
        QTest::newRow("mobile-null") << QByteArray(R"({"mobile":null})") << false << absentText << absentText << false
                                     << std::optional(true) << std::optional(true) << std::optional(false) << "";
        // A phone sent as a plain string instead of an object is dropped entirely, not parsed into
        // parts.
        QTest::newRow("mobile-not-an-object") << QByteArray(R"({"mobile":"96891234567"})") << false << absentText
                                              << absentText << false << std::optional(true) << std::optional(true)
                                              << std::optional(false) << "";
        // A mobile object with no keys still counts as present. Its missing parts come out as
        // empty strings, whereas an explicit null (next rows) leaves a part absent.
        QTest::newRow("mobile-without-keys") << QByteArray(R"({"mobile":{}})") << true << t("") << t("") << false
                                             << std::optional(true) << std::optional(true) << std::optional(false) << "";
        QTest::newRow("country-code-null") << QByteArray(R"({"mobile":{"country_code":null,"national_number":"9"}})")
                                           << true << absentText << t("9") << false << std::optional(true)
                                           << std::optional(true) << std::optional(false) << "";
        // A numeric country code is not converted to text; it is treated like null, so 968 yields
        // an absent code.
        QTest::newRow("country-code-a-number")
            << QByteArray(R"({"mobile":{"country_code":968,"national_number":"9"}})") << true << absentText << t("9")
            << false << std::optional(true) << std::optional(true) << std::optional(false) << "";
        QTest::newRow("national-number-null")
            << QByteArray(R"({"mobile":{"country_code":"968","national_number":null}})") << true << t("968")
            << absentText << false << std::optional(true) << std::optional(true) << std::optional(false) << "";
        // An empty config object is present, and both of its settings keep their default of true.
        QTest::newRow("config-empty") << QByteArray(R"({"mobile_config":{}})") << false << absentText << absentText
                                      << true << std::optional(true) << std::optional(true) << std::optional(false)
                                      << "";
        // An explicit null setting becomes absent rather than taking the default. In this row
        // is_email_verified is missing, so it is false.
        QTest::newRow("config-sound-null") << QByteArray(R"({"mobile_config":{"sound":null,"notfication":false}})")
                                           << false << absentText << absentText << true << absentBool
                                           << std::optional(false) << std::optional(false) << "";
        // Wrongly typed settings are rejected: "yes" and 1 both yield absent, not true.
        QTest::newRow("config-text-for-bool") << QByteArray(R"({"mobile_config":{"sound":"yes","notfication":1}})")
                                              << false << absentText << absentText << true << absentBool << absentBool
                                              << std::optional(false) << "";
        QTest::newRow("config-null") << QByteArray(R"({"mobile_config":null})") << false << absentText << absentText
                                     << false << std::optional(true) << std::optional(true) << std::optional(false)
                                     << "";
        // A null is_email_verified is absent, while a missing one (the rows above) is false.
        QTest::newRow("email-verified-null") << QByteArray(R"({"is_email_verified":null})") << false << absentText
                                             << absentText << false << std::optional(true) << std::optional(true)
                                             << absentBool << "";
        // Null or wrongly typed name and e-mail fields leave first_name empty and do not stop the
        // rest of the mapping.
        QTest::newRow("names-null-or-numbers") << QByteArray(R"({"first_name":null,"last_name":7,"email":false})")
                                               << false << absentText << absentText << false << std::optional(true)
                                               << std::optional(true) << std::optional(false) << "";
    }

    void mapping()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, hasMobile);
        QFETCH(std::optional<QString>, countryCode);
        QFETCH(std::optional<QString>, nationalNumber);
        QFETCH(bool, hasConfig);
        QFETCH(std::optional<bool>, sound);
        QFETCH(std::optional<bool>, notfication);
        QFETCH(std::optional<bool>, emailVerified);
        QFETCH(QString, firstName);

        // constData() is safe as a C string here because QByteArray keeps a terminating zero after
        // its data.
        const auto profile = JsonMapper::fromJsonObject<UserProfile>(object(data.constData()));
        QCOMPARE(profile.first_name, firstName);
        QCOMPARE(profile.mobile.has_value(), hasMobile);
        // The phone parts are checked only when a mobile was mapped; with no mobile there are no
        // parts to compare.
        if (profile.mobile) {
            QCOMPARE(profile.mobile->country_code, countryCode);
            QCOMPARE(profile.mobile->national_number, nationalNumber);
        }
        QCOMPARE(profile.mobile_config.has_value(), hasConfig);
        // value_or substitutes a default MobileConfig, so rows with no config check its default
        // settings instead of skipping the comparison.
        const MobileConfig config = profile.mobile_config.value_or(MobileConfig());
        QCOMPARE(config.sound, sound);
        QCOMPARE(config.notfication, notfication);
        QCOMPARE(profile.is_email_verified, emailVerified);
    }

    // What the screen is given: a phone needs both parts, a missing setting
    // is on, an e-mail not said to be verified is not.
    void formatted_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("verified");

        // The phone is built as "(+" + country code + ") " + national number; "968" and "91234567"
        // give "(+968) 91234567".
        QTest::newRow("complete") << QByteArray(R"({"mobile":{"country_code":"968","national_number":"91234567"},
                                                   "is_email_verified":true,
                                                   "mobile_config":{"sound":false,"notfication":false}})")
                                  << "(+968) 91234567" << false << false << true;
        QTest::newRow("no-mobile") << QByteArray("{}") << "" << true << true << false;
        QTest::newRow("mobile-null") << QByteArray(R"({"mobile":null})") << "" << true << true << false;
        // Either part missing, null, or not text leaves the phone empty rather than half
        // formatted.
        QTest::newRow("country-code-missing") << QByteArray(R"({"mobile":{"national_number":"91234567"}})") << ""
                                              << true << true << false;
        QTest::newRow("country-code-null")
            << QByteArray(R"({"mobile":{"country_code":null,"national_number":"91234567"}})") << "" << true << true
            << false;
        QTest::newRow("national-number-a-number") << QByteArray(R"({"mobile":{"country_code":"968","national_number":9}})")
                                                  << "" << true << true << false;
        // A null sound setting is shown as on, like a missing one, while an explicit false
        // notification stays off.
        QTest::newRow("sound-null-notification-off")
            << QByteArray(R"({"mobile_config":{"sound":null,"notfication":false}})") << "" << true << false << false;
        // A null is_email_verified is shown as not verified, the same as false.
        QTest::newRow("email-verified-null") << QByteArray(R"({"is_email_verified":null})") << "" << true << true
                                             << false;
        QTest::newRow("email-not-verified") << QByteArray(R"({"is_email_verified":false})") << "" << true << true
                                            << false;
    }

    void formatted()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, phone);
        QFETCH(bool, sound);
        QFETCH(bool, notifications);
        QFETCH(bool, verified);

        const FormattedProfile shown =
            ProfilePresenter::formatted(JsonMapper::fromJsonObject<UserProfile>(object(data.constData())));
        QCOMPARE(shown.phone, phone);
        // Every shown flag must be present; the optional wrapper only matches the type of the
        // FormattedProfile fields.
        QCOMPARE(shown.sound, std::optional(sound));
        QCOMPARE(shown.notifications, std::optional(notifications));
        QCOMPARE(shown.isEmailVerfied, std::optional(verified));
        // The formatted profile never carries a password; it stays a null QString.
        QCOMPARE(shown.password, QString());
    }

    void settingsAnswerWithoutMessageIsEmpty()
    {
        // A settings answer without "message" maps to an empty message.
        QCOMPARE(JsonMapper::fromJsonObject<MobileConfigResponse>(object("{}")).message, QString());
        QCOMPARE(JsonMapper::fromJsonObject<MobileConfigResponse>(object(R"({"message":"Saved"})")).message,
                 QStringLiteral("Saved"));
    }
};

// No QApplication is created, since these checks only map JSON and format values.
QTEST_APPLESS_MAIN(tst_ProfileModels)
#include "tst_ProfileModels.moc"
