#include "platform/foundation/Keychain.h"
#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

// The keychain on the in-memory backend, and once against the desktop's
// Secret Service (run inside scripts/test's D-Bus session with a keyring).
class tst_Keychain : public QObject
{
    Q_OBJECT

    static void exercise(const QString &prefix)
    {
        const QString key = prefix + u"-token"_s;
        QVERIFY(!Keychain::get(key));
        QVERIFY(Keychain::set(key, u"first"_s));
        QCOMPARE(Keychain::get(key), std::optional<QString>(u"first"_s));
        QVERIFY(Keychain::set(key, u"sécond ✓"_s));
        QCOMPARE(Keychain::get(key), std::optional<QString>(u"sécond ✓"_s));
        QVERIFY(Keychain::set(key, QString()));
        QCOMPARE(Keychain::get(key), std::optional<QString>(QString())); // empty is present
        QVERIFY(!Keychain::get(key + u"-other"_s));
        QVERIFY(Keychain::remove(key));
        QVERIFY(!Keychain::get(key));
        QVERIFY(Keychain::remove(key)); // removing an absent entry is no error
    }

private slots:
    void inMemory()
    {
        Keychain::setBackend(std::make_shared<InMemoryKeychainBackend>());
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        exercise(u"mem"_s);
    }

    void realSecretService()
    {
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        Keychain::setBackend(std::make_shared<SecretServiceKeychainBackend>());
        // A key of its own, so a developer's real keyring is never touched.
        exercise(u"zuvel-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
    }

    void automaticChoiceFallsBackToMemory()
    {
        // With no Secret Service reachable, the first use picks memory and says so once.
        if (SecretServiceKeychainBackend::isAvailable())
            QSKIP("a Secret Service answers here");
        Keychain::setBackend(nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"no Secret Service answers"_s));
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        QCOMPARE(Keychain::backend()->name(), u"memory"_s); // no second warning
    }
};

QTEST_GUILESS_MAIN(tst_Keychain)
#include "tst_Keychain.moc"
