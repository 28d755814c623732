/*
 * Checks the sign-in and sign-up validation results and the JSON response models. Each sign-in
 * failure must turn into the localized text of its key, differ from that key, and hash to its own
 * integer value, while NoError gives empty text. Every sign-up value from 0 to 12 must have a
 * non-empty message, with NoError hashing to 13. JsonMapper must fill only the fields it finds,
 * ignoring unknown keys and leaving missing ones empty or false.
 */
#include "kit/StringHelpers.h"
#include "core/CountryList.h"
#include "core/PasswordResetResponse.h"
#include "scenes/SignIn/QDTNDeviceTokenResponse.h"
#include "scenes/SignIn/SignInModels.h"
#include "scenes/SignUp/SignUpModels.h"

#include <QTest>

class TestAuthModels : public QObject
{
    Q_OBJECT
private slots:
    // The enum travels through the data table as an int, which QTest columns take with no metatype
    // registration, and is cast back in the test.
    void signInResultsCarryTheirMessages_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("key");
        QTest::newRow("EmailEmpty") << int(SignInCredentialValidationResult::EmailEmpty) << "Email_Empty";
        QTest::newRow("InvaildEmail") << int(SignInCredentialValidationResult::InvaildEmail) << "Invalid_Email";
        QTest::newRow("PasswordEmpty") << int(SignInCredentialValidationResult::PasswordEmpty) << "Password_Empty";
        QTest::newRow("PasswordLength") << int(SignInCredentialValidationResult::PasswordLength) << "Password_Length";
        QTest::newRow("PasswordAlphaNumeric") << int(SignInCredentialValidationResult::PasswordAlphaNumeric)
                                              << "PasswordAlphaNumeric";
    }

    void signInResultsCarryTheirMessages()
    {
        QFETCH(int, result);
        QFETCH(QString, key);
        const QString text = stringRepresentation(SignInCredentialValidationResult(result));
        QCOMPARE(text, StringHelpers::localized(key));
        // Every failure has a real message of its own, not the bare key.
        QVERIFY(!text.isEmpty());
        // Comparing with the key catches a lookup that hands the key back unchanged.
        QVERIFY(text != key);
        // hashValue must equal the enum's integer, e.g. EmailEmpty's value cast to int.
        QCOMPARE(hashValue(SignInCredentialValidationResult(result)), result);
    }

    void noErrorIsTheEmptyText()
    {
        QCOMPARE(stringRepresentation(SignInCredentialValidationResult::NoError), QString());
        // NoError hashes to 5 for sign-in and to 13 for sign-up, while sign-up's FirstNameEmpty
        // hashes to 0.
        QCOMPARE(hashValue(SignInCredentialValidationResult::NoError), 5);
        QCOMPARE(stringRepresentation(SignUpCredentialValidationResult::NoError), QString());
        QCOMPARE(hashValue(SignUpCredentialValidationResult::NoError), 13);
        QCOMPARE(hashValue(SignUpCredentialValidationResult::FirstNameEmpty), 0);
    }

    void everySignUpFailureHasAMessage()
    {
        // Casting 0 to 12 covers each sign-up value below NoError's 13; an underscore in the text
        // would mean a key such as Invalid_Email came back untranslated.
        for (int i = 0; i < 13; ++i) {
            const QString text = stringRepresentation(SignUpCredentialValidationResult(i));
            QVERIFY2(!text.isEmpty() && !text.contains(u'_'), qPrintable(QString::number(i)));
        }
        QCOMPARE(stringRepresentation(SignUpCredentialValidationResult::InvaildEmail),
                 StringHelpers::localized(QStringLiteral("Invalid_Email")));
    }

    void answersMapOnlyTheirKeys()
    {
        // The extra "other" key must not stop mapping, and refresh_token and token, absent from
        // the JSON, stay empty.
        const auto signIn = JsonMapper::fromJsonText<SignIn::Response>(
            QByteArray(R"({"access_token": "a", "id_token": "i", "other": "x"})"));
        QVERIFY(signIn);
        QCOMPARE(signIn->access_token, QStringLiteral("a"));
        QCOMPARE(signIn->id_token, QStringLiteral("i"));
        QCOMPARE(signIn->refresh_token, QString());
        QCOMPARE(signIn->token, QString());

        // An empty object still maps to a response whose message is empty.
        QCOMPARE(JsonMapper::fromJsonText<PasswordReset::Response>(QByteArray("{}"))->message, QString());
        QCOMPARE(JsonMapper::fromJsonText<QDTNDeviceToken::Response>(QByteArray(R"({"message": "ok"})"))->message,
                 QStringLiteral("ok"));

        const auto empty = JsonMapper::fromJsonText<SignUp::Response>(QByteArray("{}"));
        QVERIFY(empty);
        QCOMPARE(empty->message, QString());
        // A missing boolean reads as false, and the full object below shows true does get through.
        QCOMPARE(empty->is_otp_verified, false);
        QCOMPARE(empty->token, QString());
        const auto full = JsonMapper::fromJsonText<SignUp::Response>(
            QByteArray(R"({"message": "m", "is_otp_verified": true, "token": "t"})"));
        QCOMPARE(full->is_otp_verified, true);
        QCOMPARE(full->token, QStringLiteral("t"));
    }
};

QTEST_MAIN(TestAuthModels)
#include "tst_AuthModels.moc"
