#include "platform/foundation/Keychain.h"
#include "platform/foundation/SecretServiceKeychainBackend.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

// The Secret Service's wire form of a secret, for gnome-keyring's own
// non-interactive collection calls.
struct DBusSecret
{
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};
Q_DECLARE_METATYPE(DBusSecret)

QDBusArgument &operator<<(QDBusArgument &argument, const DBusSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

namespace {

// A keyring that answers but keeps nothing, as a locked collection does.
class RefusingBackend final : public KeychainBackend
{
public:
    int writes = 0;
    bool set(const QString &, const QString &) override { ++writes; return false; }
    std::optional<QString> get(const QString &) override { return std::nullopt; }
    bool remove(const QString &) override { ++writes; return false; }
    QString name() const override { return u"refusing"_s; }
    QString lastError() const override { return u"collection is locked"_s; }
};

// Counts what reaches the keyring; lookups can be made to fail as a keyring
// that does not answer does.
class CountingBackend final : public KeychainBackend
{
public:
    std::atomic_int lookups = 0;
    std::atomic_int removes = 0;
    bool failing = false;
    // While set, lookups say so and wait for the gate: a keyring slow to answer.
    QSemaphore *gate = nullptr;
    QSemaphore *asked = nullptr;
    QHash<QString, QString> items;
    bool set(const QString &key, const QString &value) override { items.insert(key, value); return true; }
    std::optional<QString> get(const QString &key) override { return lookup(key).value; }
    Lookup lookup(const QString &key) override
    {
        if (asked)
            asked->release();
        if (gate) {
            gate->acquire();
            gate->release();
        }
        ++lookups;
        if (failing)
            return Lookup{std::nullopt, true};
        const auto it = items.constFind(key);
        return Lookup{it == items.constEnd() ? std::nullopt : std::optional<QString>(*it), false};
    }
    bool remove(const QString &key) override
    {
        ++removes;
        items.remove(key);
        return true;
    }
    QString name() const override { return u"counting"_s; }
    QString lastError() const override { return {}; }
};

// A keyring slow to answer, holding an "authToken", installed, with a read
// ahead of some keys that waits for it until the gate opens.
struct SlowKeyring
{
    std::shared_ptr<CountingBackend> backend = std::make_shared<CountingBackend>();
    QSemaphore gate;
    QSemaphore asked;

    explicit SlowKeyring(const QStringList &readAhead)
    {
        backend->items.insert(u"authToken"_s, u"A"_s);
        backend->gate = &gate;
        backend->asked = &asked;
        Keychain::setBackend(backend);
        Keychain::prefetch(readAhead);
    }
    ~SlowKeyring()
    {
        backend->gate = nullptr;
        backend->asked = nullptr;
    }
    Q_DISABLE_COPY_MOVE(SlowKeyring)

    [[nodiscard]] bool readAheadWaits() { return asked.tryAcquire(1, 5000); }
};

// The keychain's lines in the log, of every level, while it lives.
class KeychainLines
{
public:
    KeychainLines()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&KeychainLines::handle);
    }
    ~KeychainLines() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QByteArray(context.category).startsWith("zuvel.platform.keychain"))
            lines().append(message);
    }
    QtMessageHandler m_previous = nullptr;
};

// How often the keychain has told that a text is kept for this run only.
class KeptForThisRunOnly
{
public:
    KeptForThisRunOnly()
    {
        Keychain::setKeptForThisRunOnlyHandler([this] { ++m_told; });
    }
    ~KeptForThisRunOnly() { Keychain::setKeptForThisRunOnlyHandler(nullptr); }
    Q_DISABLE_COPY_MOVE(KeptForThisRunOnly)
    [[nodiscard]] int told() const { return m_told; }

private:
    std::atomic_int m_told = 0;
};

// A collection of its own in the test keyring, locked: made and removed
// without a prompt through gnome-keyring's non-interactive interface, so
// the keyring's own login collection is never touched.
class LockedCollection
{
public:
    LockedCollection()
    {
        qDBusRegisterMetaType<DBusSecret>();
        QDBusInterface service(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                               u"org.freedesktop.Secret.Service"_s, QDBusConnection::sessionBus());
        const QDBusMessage session = service.call(u"OpenSession"_s, u"plain"_s,
                                                  QVariant::fromValue(QDBusVariant(QString())));
        if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() != 2)
            return;
        const DBusSecret password{session.arguments().at(1).value<QDBusObjectPath>(), {}, "zuvel-test", u"text/plain"_s};

        QDBusInterface internal(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                u"org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"_s,
                                QDBusConnection::sessionBus());
        const QVariantMap properties{{u"org.freedesktop.Secret.Collection.Label"_s, u"zuvel-test-locked"_s}};
        const QDBusReply<QDBusObjectPath> made =
            internal.call(u"CreateWithMasterPassword"_s, properties, QVariant::fromValue(password));
        if (!made.isValid())
            return;
        m_path = made.value().path();
        const QDBusMessage locked = service.call(u"Lock"_s, QVariant::fromValue(QList<QDBusObjectPath>{made.value()}));
        m_locked = locked.type() == QDBusMessage::ReplyMessage;
    }
    ~LockedCollection()
    {
        if (m_path.isEmpty())
            return;
        QDBusInterface collection(u"org.freedesktop.secrets"_s, m_path, u"org.freedesktop.Secret.Collection"_s,
                                  QDBusConnection::sessionBus());
        collection.call(u"Delete"_s);
    }
    [[nodiscard]] bool isLocked() const { return m_locked; }
    [[nodiscard]] QByteArray path() const { return m_path.toUtf8(); }

private:
    QString m_path;
    bool m_locked = false;
};

} // namespace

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
        const KeptForThisRunOnly notice;
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        exercise(u"mem"_s);
        // Installed on purpose, it keeps what it is given as far as anyone knows.
        QCOMPARE(notice.told(), 0);
    }

    void realSecretService()
    {
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        Keychain::setBackend(std::make_shared<SecretServiceKeychainBackend>());
        const KeptForThisRunOnly notice;
        const KeychainLines lines;
        // A key of its own, so a developer's real keyring is never touched.
        exercise(u"zuvel-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces));
        // A keyring that keeps is not worth a word.
        QCOMPARE(notice.told(), 0);
        QCOMPARE(lines.lines(), QStringList());
    }

    void valuesAreReadFromTheKeyringOncePerRun()
    {
        auto counting = std::make_shared<CountingBackend>();
        counting->items.insert(u"authToken"_s, u"A"_s);
        Keychain::setBackend(counting);

        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QVERIFY(!Keychain::get(u"absent"_s));
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
            QVERIFY(!Keychain::get(u"absent"_s));
        }
        QCOMPARE(counting->lookups, 2);

        // Stores and deletes go to the keyring at once and the memory follows.
        QVERIFY(Keychain::set(u"authToken"_s, u"B"_s));
        QCOMPARE(counting->items.value(u"authToken"_s), u"B"_s);
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"B"_s));
        QVERIFY(Keychain::remove(u"authToken"_s));
        QVERIFY(!counting->items.contains(u"authToken"_s));
        QVERIFY(!Keychain::get(u"authToken"_s));
        QCOMPARE(counting->lookups, 2);

        // A new backend starts with nothing remembered.
        auto other = std::make_shared<CountingBackend>();
        other->items.insert(u"absent"_s, u"now here"_s);
        Keychain::setBackend(other);
        QCOMPARE(Keychain::get(u"absent"_s), std::optional<QString>(u"now here"_s));
        QCOMPARE(other->lookups, 1);
    }

    // The launch clears the tokens of an installation that never signed in:
    // after the read ahead saw none, that asks the keyring nothing.
    void deletingWhatTheKeyringWasSeenNotToHoldAsksItNothing()
    {
        auto counting = std::make_shared<CountingBackend>();
        counting->items.insert(u"authToken"_s, u"A"_s);
        Keychain::setBackend(counting);
        Keychain::prefetch({u"authToken"_s, u"refreshToken"_s});
        QTRY_COMPARE(counting->lookups, 2);

        QVERIFY(Keychain::remove(u"refreshToken"_s));
        QCOMPARE(counting->removes, 0);
        // Present, or never looked at: the keyring deletes it.
        QVERIFY(Keychain::remove(u"authToken"_s));
        QVERIFY(Keychain::remove(u"neverRead"_s));
        QTRY_COMPARE(counting->removes, 2);
        QVERIFY(!counting->items.contains(u"authToken"_s));
        QVERIFY(!Keychain::get(u"authToken"_s));
        QCOMPARE(counting->lookups, 2);
    }

    // The launch deletes the tokens of an installation that never signed in
    // while the read ahead may still wait for the keyring: the delete does
    // not wait with it, reads as done at once, and reaches the keyring after.
    void deletingDuringTheReadAheadDoesNotWaitForTheKeyring()
    {
        SlowKeyring keyring({u"authToken"_s, u"refreshToken"_s});
        QVERIFY(keyring.readAheadWaits());
        const std::shared_ptr<CountingBackend> &counting = keyring.backend;
        QSemaphore &gate = keyring.gate;

        // The keyring answers once the deletes are done or, should they wait
        // for it, after longer than anything would wait for it: then it
        // answered first.
        QSemaphore deletesDone;
        std::atomic<bool> answeredFirst = false;
        const std::unique_ptr<QThread> answer(QThread::create([&gate, &deletesDone, &answeredFirst] {
            if (!deletesDone.tryAcquire(1, 30000))
                answeredFirst = true;
            gate.release();
        }));
        answer->start();
        QVERIFY(Keychain::remove(u"authToken"_s));
        QVERIFY(Keychain::remove(u"refreshToken"_s));
        deletesDone.release();
        QVERIFY(!Keychain::get(u"authToken"_s));
        QVERIFY(!Keychain::get(u"refreshToken"_s));
        QVERIFY(answer->wait(60000));
        QVERIFY2(!answeredFirst, "the deletes waited for the keyring");
        QTRY_VERIFY(!counting->items.contains(u"authToken"_s));
        // A store made meanwhile lands after the delete.
        QVERIFY(Keychain::set(u"authToken"_s, u"B"_s));
        QCOMPARE(counting->items.value(u"authToken"_s), u"B"_s);
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"B"_s));
    }

    // As at a launch: the keyring is opened by the read ahead, while the
    // tokens of an earlier installation are being deleted. Opening it must
    // not forget those deletes, or a token they remove reads as there.
    void deletesMadeBeforeTheKeyringIsOpenedHold()
    {
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        const QString prefix = u"zuvel-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QStringList keys;
        for (int i = 0; i < 8; ++i)
            keys << prefix + u'-' + QString::number(i);
        SecretServiceKeychainBackend keyring;
        for (const QString &key : std::as_const(keys))
            QVERIFY(keyring.set(key, u"earlier installation"_s));

        Keychain::setBackend(nullptr);  // opened on first use
        Keychain::prefetch(keys);
        for (const QString &key : std::as_const(keys))
            QVERIFY(Keychain::remove(key));
        (void)Keychain::backend();  // open by now, whoever opened it
        for (const QString &key : std::as_const(keys))
            QVERIFY2(!Keychain::get(key), qPrintable(key));
        for (const QString &key : std::as_const(keys))
            QTRY_VERIFY(!keyring.get(key));
    }

    void aStoreRightAfterSuchADeleteIsKept()
    {
        SlowKeyring keyring({u"authToken"_s});
        QVERIFY(keyring.readAheadWaits());
        const std::shared_ptr<CountingBackend> &counting = keyring.backend;
        QSemaphore &gate = keyring.gate;
        const std::unique_ptr<QThread> answer(QThread::create([&gate] {
            QThread::msleep(300);
            gate.release();
        }));
        answer->start();
        QVERIFY(Keychain::remove(u"authToken"_s));
        // Waits for the delete to reach the keyring, then stores.
        QVERIFY(Keychain::set(u"authToken"_s, u"B"_s));
        QVERIFY(answer->wait(5000));
        QCOMPARE(counting->items.value(u"authToken"_s), u"B"_s);
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"B"_s));
    }

    void aKeyringThatDidNotAnswerIsAskedAgain()
    {
        auto counting = std::make_shared<CountingBackend>();
        counting->items.insert(u"authToken"_s, u"A"_s);
        counting->failing = true;
        Keychain::setBackend(counting);
        QVERIFY(!Keychain::get(u"authToken"_s));
        counting->failing = false;
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QCOMPARE(counting->lookups, 2);
    }

    void prefetchReadsAheadOffTheCallingThread()
    {
        auto counting = std::make_shared<CountingBackend>();
        counting->items.insert(u"authToken"_s, u"A"_s);
        Keychain::setBackend(counting);
        Keychain::prefetch({u"authToken"_s, u"refreshToken"_s});
        QTRY_COMPARE(counting->lookups, 2);
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QVERIFY(!Keychain::get(u"refreshToken"_s));
        QCOMPARE(counting->lookups, 2);
    }

    void refusingKeyringGivesWayToMemoryOnce_data()
    {
        QTest::addColumn<bool>("refusedFirst");  // true: a write, false: a deletion
        QTest::newRow("refused-store") << true;
        QTest::newRow("refused-delete") << false;
    }
    void refusingKeyringGivesWayToMemoryOnce()
    {
        QFETCH(bool, refusedFirst);
        auto refusing = std::make_shared<RefusingBackend>();
        Keychain::setBackend(refusing);
        KeychainLines warnings;
        const KeptForThisRunOnly notice;

        if (refusedFirst) {
            QVERIFY(Keychain::set(u"authToken"_s, u"A"_s));
        } else {
            QVERIFY(Keychain::remove(u"authToken"_s));
            QVERIFY(!Keychain::get(u"authToken"_s));
            // A delete that stays in memory loses nothing: not told.
            QCOMPARE(notice.told(), 0);
            QVERIFY(Keychain::set(u"authToken"_s, u"A"_s));
        }
        QCOMPARE(notice.told(), 1);
        QVERIFY(Keychain::set(u"refreshToken-Zuvel"_s, u"R"_s));
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QCOMPARE(Keychain::get(u"refreshToken-Zuvel"_s), std::optional<QString>(u"R"_s));
        QVERIFY(Keychain::remove(u"authToken"_s));
        QVERIFY(!Keychain::get(u"authToken"_s));

        // Asked once, then memory for the rest of the run; said once, with the reason.
        QCOMPARE(refusing->writes, 1);
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        QCOMPARE(warnings.lines().size(), 1);
        QVERIFY2(warnings.lines().first().contains(u"collection is locked"_s), qPrintable(warnings.lines().first()));
        QVERIFY(warnings.lines().first().contains(u"memory"_s));
        // Told once for the run, however much more is stored.
        QCOMPARE(notice.told(), 1);

        // A backend installed anew is a new story, told anew should it refuse.
        Keychain::setBackend(std::make_shared<RefusingBackend>());
        QVERIFY(Keychain::set(u"authToken"_s, u"B"_s));
        QCOMPARE(notice.told(), 2);
    }

    void missingCollectionKeepsCredentialsInMemory()
    {
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        // The Secret Service answers, but the collection to store in is not there.
        Keychain::setBackend(std::make_shared<SecretServiceKeychainBackend>(
            "/org/freedesktop/secrets/collection/zuvel_test_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1()));
        KeychainLines warnings;
        const KeptForThisRunOnly notice;
        const QString key = u"zuvel-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(Keychain::set(key, u"kept"_s));
        QCOMPARE(Keychain::get(key), std::optional<QString>(u"kept"_s));
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        // One line, with the keyring's reason.
        QVERIFY2(warnings.lines().size() == 1, qPrintable(warnings.lines().join(u'\n')));
        QVERIFY2(warnings.lines().first().contains(u"Object does not exist"_s), qPrintable(warnings.lines().first()));
        QCOMPARE(notice.told(), 1);
    }

    void lockedCollectionKeepsCredentialsInMemory()
    {
        if (!SecretServiceKeychainBackend::isAvailable())
            QSKIP("no Secret Service on this session bus (run through scripts/test)");
        const LockedCollection locked;
        if (!locked.isLocked())
            QSKIP("this Secret Service cannot make a locked collection without a prompt (not gnome-keyring)");
        Keychain::setBackend(std::make_shared<SecretServiceKeychainBackend>(locked.path()));
        KeychainLines warnings;
        const KeptForThisRunOnly notice;
        const QString key = u"zuvel-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(Keychain::set(key, u"A"_s));
        QCOMPARE(notice.told(), 1);
        // From here on nothing asks the keyring (each ask would try a prompt).
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        QVERIFY(Keychain::set(key + u"-2"_s, u"R"_s));
        QCOMPARE(Keychain::get(key), std::optional<QString>(u"A"_s));
        QCOMPARE(Keychain::get(key + u"-2"_s), std::optional<QString>(u"R"_s));
        QVERIFY2(warnings.lines().size() == 1, qPrintable(warnings.lines().join(u'\n')));
        QVERIFY2(warnings.lines().first().contains(u"locked"_s), qPrintable(warnings.lines().first()));
        QCOMPARE(notice.told(), 1);
    }

    void automaticChoiceFallsBackToMemory()
    {
        // With no Secret Service reachable, the first use picks memory and
        // says so once; the first text stored there is told once. Run on a
        // bus that is not there as platform.KeychainWithoutSecretService.
        if (qEnvironmentVariableIsSet("ZUVEL_TEST_NO_SECRET_SERVICE"))
            QVERIFY(!SecretServiceKeychainBackend::isAvailable());
        else if (SecretServiceKeychainBackend::isAvailable())
            QSKIP("a Secret Service answers here");
        Keychain::setBackend(nullptr);
        const KeptForThisRunOnly notice;
        KeychainLines lines;
        QCOMPARE(Keychain::backend()->name(), u"memory"_s);
        QCOMPARE(Keychain::backend()->name(), u"memory"_s); // no second warning
        QCOMPARE(lines.lines().size(), 1);
        QVERIFY(lines.lines().first().contains(u"no Secret Service answers"_s));
        QVERIFY(Keychain::remove(u"authToken"_s));
        QCOMPARE(notice.told(), 0);
        QVERIFY(Keychain::set(u"authToken"_s, u"A"_s));
        QVERIFY(Keychain::set(u"refreshToken-Zuvel"_s, u"R"_s));
        QCOMPARE(notice.told(), 1);
        QCOMPARE(Keychain::get(u"authToken"_s), std::optional<QString>(u"A"_s));
        QCOMPARE(lines.lines().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_Keychain)
#include "tst_Keychain.moc"
