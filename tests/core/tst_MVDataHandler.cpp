/*
 * Checks how MVDataHandler reads and writes account and device values across the device store, the
 * user store and the keychain. Every test gets a fresh temporary directory as the documents folder
 * and a newly installed RecordingKeychain, whose log and items show which keychain writes
 * happened. The handler is one shared instance for all tests, so anything it holds itself has to
 * be reset in init. Device-store writes land on disk in the background, so every read of the
 * storage file flushes first, and cleanup flushes before the directory is removed.
 */
#include "RecordingKeychain.h"

#include "core/DocumentDirectoryController.h"
#include "core/MVDataHandler.h"
#include "core/Repository.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/KeyedArchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

using User = Repository::UserSpecific;
using Device = Repository::DeviceSpecific;

class tst_MVDataHandler : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    // Exposes the keychain calls as "set key=value" entries in log and the stored pairs in items;
    // setting refuses makes it turn writes down.
    std::shared_ptr<RecordingKeychain> m_keychain;
    // Bound to the singleton, so the same handler object lives through every test in this class.
    MVDataHandler &h = MVDataHandler::shared();

    // Saves reach the file in the background.
    QVariantMap deviceFile() const
    {
        DocumentDirectoryController::flush();
        // A missing or unreadable file reads as an empty map, so tests can check that a key is
        // absent with contains.
        return KeyedArchive::unarchiveObjectWithFile(m_dir->filePath(u"StorageFile"_s)).value_or(QVariantMap());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Points the documents folder at the new directory before anything writes, so each test's
        // storage file starts out absent.
        DocumentsFolder::setOverridePath(m_dir->path());
        m_keychain = RecordingKeychain::install();
        // The country is cleared by hand because the shared handler keeps it between tests;
        // without this, freshInstallation would depend on the order the tests run in.
        h.setAppServiceCountry(std::nullopt);
    }

    // The folder goes only once the background writes into it are done: a
    // write left behind would fail, be retried and be said while the test's
    // logging is being torn down.
    void cleanup()
    {
        DocumentDirectoryController::flush();
        m_dir.reset();
    }

    void freshInstallation()
    {
        // With nothing stored, the optional getters return an empty string rather than nullopt.
        QCOMPARE(h.userToken(), std::optional<QString>(QString()));
        QCOMPARE(h.accessRefreshToken(), std::optional<QString>(QString()));
        QCOMPARE(h.deviceId(), std::optional<QString>(QString()));
        QCOMPARE(h.userPassword(), std::optional<QString>(QString()));
        QCOMPARE(h.getDeviceId(), QString());
        QCOMPARE(h.deviceToken(), QString());
        QCOMPARE(h.userEmail(), QString());
        QVERIFY(!h.isUserVerfied());
        QVERIFY(!h.isQDTNDeviceTokenRegistered());
        QVERIFY(!h.appServiceCountry());
    }

    void wrongTypesReadAsDefaults_data()
    {
        // Each row is a value of the wrong type for at least one key; bool-for-text is the right
        // type only for the flag keys.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("number") << QVariant(qint64(42));
        QTest::newRow("text-true") << QVariant(u"true"_s);
        QTest::newRow("dictionary") << QVariant(QVariantMap{{u"a"_s, 1}});
        QTest::newRow("null") << QVariant::fromValue(nullptr);
        QTest::newRow("bool-for-text") << QVariant(true);
    }

    void wrongTypesReadAsDefaults()
    {
        QFETCH(QVariant, value);
        const bool isBool = value.typeId() == QMetaType::Bool;
        const bool isText = value.typeId() == QMetaType::QString;
        // The same value goes under every text key and every flag key, so one row checks both
        // kinds of read.
        for (Device key : {Device::deviceId, Device::deviceToken, Device::email, Device::isRegisteredForRemoteNotification})
            Repository::device().saveObject(value, key);
        Repository::user().saveObject(value, User::isVarified);
        // A text getter returns the stored value only when it really is a string. In the text-true
        // row, "true" comes back from every text getter, yet both flags below still read false.
        QCOMPARE(h.getDeviceId(), isText ? value.toString() : QString());
        QCOMPARE(h.deviceId(), std::optional<QString>(isText ? value.toString() : QString()));
        QCOMPARE(h.deviceToken(), isText ? value.toString() : QString());
        QCOMPARE(h.getDeviceToken(), h.deviceToken());
        QCOMPARE(h.userEmail(), isText ? value.toString() : QString());
        // Flags accept only a real bool, so the string "true", the number 42 and null all read as
        // false.
        QCOMPARE(h.isUserVerfied(), isBool && value.toBool());
        QCOMPARE(h.isQDTNDeviceTokenRegistered(), isBool && value.toBool());
    }

    void setAuthTokenStoresThreeTokensInOrderThenFlag()
    {
        // Starting at false shows that the true checked below was written by setAuthToken and was
        // not left over.
        Repository::device().saveObject(false, Device::appUsedOnce);
        SignIn::Response answer;
        answer.token = u"not-stored"_s;
        answer.access_token = u"A"_s;
        answer.id_token = u"I"_s;
        answer.refresh_token = u"R"_s;
        // The log is emptied so that only setAuthToken's calls are counted, and only its "set"
        // entries are kept, since other calls may show up in between.
        m_keychain->log.clear();
        h.setAuthToken(answer);
        QStringList sets;
        for (const QString &e : m_keychain->log) {
            if (e.startsWith(u"set "_s))
                sets << e;
        }
        // Access, id and refresh tokens are written in this order; the plain token field is never
        // stored.
        QCOMPARE(sets, (QStringList{u"set authToken=A"_s, u"set authTokenId-Zuvel=I"_s, u"set refreshToken-Zuvel=R"_s}));
        QCOMPARE(deviceFile().value(u"appUsedOnce"_s), QVariant(true));
        QCOMPARE(h.userToken(), std::optional<QString>(u"A"_s));
        QCOMPARE(h.accessRefreshToken(), std::optional<QString>(u"R"_s));
    }

    void signInStaysWhenTheKeyringRefuses()
    {
        // A locked keyring: the pair is kept for this run, said once, and
        // the user stays signed in until signing out.
        m_keychain->refuses = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"refuses to keep credentials \\(collection is locked\\)"_s));
        h.setAuthToken(SignIn::Response{u"t"_s, u"A"_s, u"I"_s, u"R"_s});
        QCOMPARE(h.userToken(), std::optional<QString>(u"A"_s));
        QCOMPARE(h.accessRefreshToken(), std::optional<QString>(u"R"_s));
        h.setUserAccessToken(u"A2"_s);
        QCOMPARE(h.userToken(), std::optional<QString>(u"A2"_s));
        // The empty items show that nothing reached the keyring and the values above came from the
        // in-memory copy.
        QVERIFY(m_keychain->items.isEmpty());

        h.logOutClearAccessToken();
        QCOMPARE(h.userToken(), std::optional<QString>(QString()));
        QCOMPARE(h.accessRefreshToken(), std::optional<QString>(QString()));
    }

    void signUpStoresTheAccessTokenOnly()
    {
        h.setUserAccessToken(u"S"_s);
        QCOMPARE(m_keychain->items, (QHash<QString, QString>{{u"authToken"_s, u"S"_s}}));
        // A sign-up writes only the access token and leaves the appUsedOnce flag untouched.
        QVERIFY(!deviceFile().contains(u"appUsedOnce"_s));
    }

    void signOutKeepsTheDeviceStore()
    {
        h.setAuthToken(SignIn::Response{u"t"_s, u"A"_s, u"I"_s, u"R"_s});
        h.setUserEmail(u"a@b.co"_s);
        h.setUserPassword(u"Secret1!"_s);
        h.setUserVerificationState(true);
        h.setDeviceId(u"dev"_s);
        h.setDeviceToken(u"push"_s);
        h.registerQDTNDeviceToken();
        ServiceCountryList::Response countries;
        // A single default country, so its size can be checked after signing out.
        countries.results = QList<ServiceCountry>{ServiceCountry{}};
        h.setServiceCountry(countries);
        QCOMPARE(Repository::user().objectForKey(User::email).toString(), u"a@b.co"_s);
        // Snapshot taken after every write, so the comparison after sign-out proves the device
        // store was not touched.
        const QVariantMap deviceBefore = deviceFile();

        h.logOutClearAccessToken();

        QCOMPARE(h.userToken(), std::optional<QString>(QString()));
        QCOMPARE(h.accessRefreshToken(), std::optional<QString>(QString()));
        QVERIFY(!h.isUserVerfied());
        // Signing out removes the email from the user store, while userEmail below still finds the
        // device store's copy.
        QVERIFY(!Repository::user().objectForKey(User::email).isValid());
        QCOMPARE(deviceFile(), deviceBefore);
        QCOMPARE(h.userEmail(), u"a@b.co"_s);
        QCOMPARE(h.userPassword(), std::optional<QString>(u"Secret1!"_s));
        QCOMPARE(h.getDeviceId(), u"dev"_s);
        QCOMPARE(h.deviceToken(), u"push"_s);
        QVERIFY(h.isQDTNDeviceTokenRegistered());
        QCOMPARE(h.appServiceCountry()->results->size(), 1);
    }

    void rememberedPasswordStaysOutOfTheDeviceFile()
    {
        h.setUserPassword(u"Secret1!"_s);
        QCOMPARE(h.userPassword(), std::optional<QString>(u"Secret1!"_s));
        QCOMPARE(m_keychain->items.value(MVDataHandler::rememberedPasswordKeychainKey()), u"Secret1!"_s);
        QCOMPARE(MVDataHandler::rememberedPasswordKeychainKey(), u"rememberedPassword-Zuvel"_s);
        QVERIFY(!deviceFile().contains(u"rememberedPassword"_s));
        DocumentDirectoryController::flush();
        QFile file(m_dir->filePath(u"StorageFile"_s));
        // The storage file may not exist when nothing else was stored, so the raw-bytes check runs
        // only if it opens.
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("Secret1!"));

        // Clearing the password leaves the keychain key in place but makes it read back empty.
        h.setUserPassword(QString()); // remember-me off
        QCOMPARE(h.userPassword(), std::optional<QString>(QString()));
        QVERIFY(m_keychain->items.contains(MVDataHandler::rememberedPasswordKeychainKey()));
    }

    void oldClearTextCopyIsRemoved()
    {
        // A plain-text password under the device store's old key must go once a password is set
        // through the keychain; deviceId is there to show the rest of the file stays.
        Repository::device().saveObject(u"old"_s, Device::rememberedPassword);
        Repository::device().saveObject(u"dev"_s, Device::deviceId);
        h.setUserPassword(u"new"_s);
        QCOMPARE(deviceFile(), (QVariantMap{{u"deviceId"_s, u"dev"_s}}));
    }

    void emailGoesToBothStores_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << u"a@b.co"_s << u"a@b.co"_s;
        // The account, not the blanks typed around it.
        QTest::newRow("blanks-around") << u" \ta@b.co \n"_s << u"a@b.co"_s;
        // Unicode blanks such as the no-break space and the em space are trimmed too.
        QTest::newRow("no-break-space") << u"\u00a0a@b.co\u2003"_s << u"a@b.co"_s;
        QTest::newRow("blank-inside-stays") << u"a @b.co"_s << u"a @b.co"_s;
        // An email made only of blanks is stored as an empty string.
        QTest::newRow("only-blanks") << u"   "_s << QString();
    }

    void emailGoesToBothStores()
    {
        QFETCH(QString, given);
        QFETCH(QString, kept);
        h.setUserEmail(given);
        QCOMPARE(Repository::device().objectForKey(Device::email).toString(), kept);
        QCOMPARE(Repository::user().objectForKey(User::email).toString(), kept);
        QCOMPARE(h.userEmail(), kept);
    }

    void verificationFlag()
    {
        h.setUserVerificationState(false);
        QVERIFY(!h.isUserVerfied());
        // False is stored as a real bool in the user store rather than by removing the key.
        QCOMPARE(Repository::user().objectForKey(User::isVarified), QVariant(false));
        h.setUserVerificationState(true);
        QVERIFY(h.isUserVerfied());
    }
};

QTEST_GUILESS_MAIN(tst_MVDataHandler)
#include "tst_MVDataHandler.moc"
