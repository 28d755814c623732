/*
 * Tests how TokenManager names, stores, reads and deletes its keychain entries, using a
 * RecordingKeychain installed in init whose items and operation log the tests read directly.
 * authToken and identifierForVendor keep their bare names, while the refresh token and token id
 * get the app target's "-Zuvel" suffix, which TokenManager::id adds only once. clearData removes
 * the four entries in a fixed order and leaves entries of other targets alone. One test repeats
 * this against the desktop Secret Service when it is available, restoring earlier entries
 * afterwards. Another checks that the vendor id defaults to the machine's identifier and is
 * written to the keychain on its first read.
 */
#include "RecordingKeychain.h"

#include "core/AppTarget.h"
#include "core/TokenManager.h"
#include "platform/foundation/DeviceIdentity.h"
#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QScopeGuard>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

class tst_TokenManager : public QObject
{
    Q_OBJECT
    std::shared_ptr<RecordingKeychain> m_keychain;

private slots:
    // Each test gets a new recording keychain as the backend, so items stored by one test cannot
    // be seen by the next.
    void init() { m_keychain = RecordingKeychain::install(); }

    // This target name is the suffix that the suffixed keychain keys below carry.
    void targetNameComesFromTheInfoDictionary() { QCOMPARE(AppTarget::getTargetName(), u"Zuvel"_s); }

    void keychainKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("keychainKey");
        // Keys are passed as int so the data column needs no registered metatype for TokenKey.
        QTest::newRow("authToken") << int(TokenKey::authToken) << u"authToken"_s;
        QTest::newRow("refreshToken") << int(TokenKey::refreshToken) << u"refreshToken-Zuvel"_s;
        QTest::newRow("authTokenId") << int(TokenKey::authTokenId) << u"authTokenId-Zuvel"_s;
    }

    void keychainKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, keychainKey);
        const TokenKey tokenKey(static_cast<TokenKey::Value>(key));
        QVERIFY(!TokenManager::token(tokenKey));
        TokenManager::storeToken(u"value"_s, tokenKey);
        // Exactly one entry, under the expected name, shows where the token was stored.
        QCOMPARE(m_keychain->items, (QHash<QString, QString>{{keychainKey, u"value"_s}}));
        QCOMPARE(TokenManager::token(tokenKey), std::optional<QString>(u"value"_s));
        // Storing again overwrites the value instead of adding a second entry.
        TokenManager::storeToken(u"newer"_s, tokenKey);
        QCOMPARE(TokenManager::token(tokenKey), std::optional<QString>(u"newer"_s));
        TokenManager::removeToken(tokenKey);
        QVERIFY(m_keychain->items.isEmpty());
        // Removing a key that is already gone must not fail the test.
        TokenManager::removeToken(tokenKey); // absent: no error
    }

    void suffixIsAddedOnce()
    {
        // A name that already ends in the suffix is kept, a bare name gets it, a name with another
        // suffix still gets it appended, and the unsuffixed names stay bare.
        QCOMPARE(TokenManager::id(u"refreshToken-Zuvel"_s), u"refreshToken-Zuvel"_s);
        QCOMPARE(TokenManager::id(u"refreshToken"_s), u"refreshToken-Zuvel"_s);
        QCOMPARE(TokenManager::id(u"refreshToken-Other"_s), u"refreshToken-Other-Zuvel"_s);
        QCOMPARE(TokenManager::id(u"identifierForVendor"_s), u"identifierForVendor"_s);
        QCOMPARE(TokenManager::id(u"authToken"_s), u"authToken"_s);
    }

    void clearDataDeletesTheFourEntriesInOrder()
    {
        TokenManager::storeToken(u"a"_s, TokenKey::authToken);
        TokenManager::storeToken(u"r"_s, TokenKey::refreshToken);
        TokenManager::storeToken(u"i"_s, TokenKey::authTokenId);
        TokenManager::storeToken(u"v"_s, TokenKeyWithDefault::vendorId);
        // Written straight into the backend for another target; the log is cleared so that only
        // clearData's operations are checked.
        m_keychain->items.insert(u"refreshToken-OtherTarget"_s, u"kept"_s);
        m_keychain->log.clear();

        TokenManager::clearData();

        QStringList removals;
        for (const QString &entry : m_keychain->log) {
            if (entry.startsWith(u"remove "_s))
                removals << entry.mid(7);
        }
        // The vendor id is removed first, then the three token entries in declaration order.
        QCOMPARE(removals, (QStringList{u"identifierForVendor"_s, u"authToken"_s, u"refreshToken-Zuvel"_s,
                                        u"authTokenId-Zuvel"_s}));
        QCOMPARE(m_keychain->items, (QHash<QString, QString>{{u"refreshToken-OtherTarget"_s, u"kept"_s}}));
        // After clearing, each token key reads as absent.
        for (TokenKey key : TokenKey::allValues())
            QVERIFY(!TokenManager::token(key));
    }

    // The same keys and clearData once against the desktop's Secret Service.
    // Entries that were there before are put back afterwards.
    void realKeyring()
    {
        // The test is skipped, not failed, when the session bus offers no Secret Service.
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        const auto keyring = std::make_shared<SecretServiceKeychainBackend>();
        // TokenManager now goes through the real keyring instead of the recorder.
        Keychain::setBackend(keyring);
        const QStringList keys = {u"identifierForVendor"_s, u"authToken"_s, u"refreshToken-Zuvel"_s,
                                  u"authTokenId-Zuvel"_s, u"refreshToken"_s, u"refreshToken-OtherTarget"_s};
        QHash<QString, std::optional<QString>> before;
        for (const QString &key : keys)
            before.insert(key, keyring->get(key));
        // The guard restores the earlier entries on every exit, including the early return from a
        // failed QCOMPARE.
        const auto restore = qScopeGuard([&] {
            for (const QString &key : keys) {
                if (const std::optional<QString> value = before.value(key))
                    keyring->set(key, *value);
                else
                    keyring->remove(key);
            }
        });
        // With the bare name absent, the check below shows that the refresh token went to the
        // suffixed entry and not to "refreshToken".
        keyring->remove(u"refreshToken"_s);
        keyring->set(u"refreshToken-OtherTarget"_s, u"other"_s);

        TokenManager::storeToken(u"A"_s, TokenKey::authToken);
        TokenManager::storeToken(u"R"_s, TokenKey::refreshToken);
        TokenManager::storeToken(u"I"_s, TokenKey::authTokenId);
        TokenManager::storeToken(u"V"_s, TokenKeyWithDefault::vendorId);
        QCOMPARE(keyring->get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QCOMPARE(keyring->get(u"refreshToken-Zuvel"_s), std::optional<QString>(u"R"_s));
        QCOMPARE(keyring->get(u"authTokenId-Zuvel"_s), std::optional<QString>(u"I"_s));
        QCOMPARE(keyring->get(u"identifierForVendor"_s), std::optional<QString>(u"V"_s));
        QVERIFY(!keyring->get(u"refreshToken"_s));
        // Reading back goes through the same suffixed name.
        QCOMPARE(TokenManager::token(TokenKey::refreshToken), std::optional<QString>(u"R"_s));

        TokenManager::clearData();

        // The first four keys are exactly the entries that clearData deletes.
        for (const QString &key : keys.first(4))
            QVERIFY2(!keyring->get(key), qPrintable(key));
        for (TokenKey key : TokenKey::allValues())
            QVERIFY(!TokenManager::token(key));
        QCOMPARE(keyring->get(u"refreshToken-OtherTarget"_s), std::optional<QString>(u"other"_s));
    }

    void vendorIdDefaultIsWrittenOnFirstRead()
    {
        const std::optional<QString> device = DeviceIdentity::identifierForVendor();
        // Without a machine id there is no default to compare with, so the test is skipped.
        if (!device)
            QSKIP("this machine has no machine id");
        QVERIFY(!QUuid::fromString(*device).isNull());
        // The first read returns the machine's identifier and also stores it in the keychain under
        // identifierForVendor.
        QCOMPARE(TokenManager::token(TokenKeyWithDefault::vendorId), *device);
        QCOMPARE(m_keychain->items.value(u"identifierForVendor"_s), *device);
        TokenManager::storeToken(u"stored"_s, TokenKeyWithDefault::vendorId);
        // Once a value is stored, it is returned instead of the machine default.
        QCOMPARE(TokenManager::token(TokenKeyWithDefault::vendorId), u"stored"_s);
    }
};

QTEST_GUILESS_MAIN(tst_TokenManager)
#include "tst_TokenManager.moc"
