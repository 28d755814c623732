/*
 * Tests the two file-backed stores reached through Repository: the device store in "StorageFile"
 * and the user store in "StorageFile-userID", both in the documents folder. Before each test, init
 * makes a fresh temporary directory the documents folder, so each test starts with no store files;
 * cleanup removes that override. Saves reach disk in the background, so the helpers flush
 * DocumentDirectoryController before they read raw bytes or decode the archive. The tests cover
 * how a save merges with existing entries, owner-only folders, values too deep to archive,
 * removing and clearing, damaged files, a folder that cannot be made, the stored key texts and the
 * UserDefaultsManager variant.
 */
#include "support/StdoutCapture.h"

#include "core/DocumentDirectoryController.h"
#include "core/DocumentDirectoryManager.h"
#include "core/MyOrdersListCompleted.h"
#include "core/Repository.h"
#include "core/UserDefaultsManager.h"
#include "core/UserRepository.h"
#include "platform/foundation/DocumentsFolder.h"
#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using User = Repository::UserSpecific;
using Device = Repository::DeviceSpecific;

namespace {
// Every group and other permission bit: masking a folder's permissions with this gives an empty
// set only when the folder is owner-only.
constexpr QFileDevice::Permissions otherThanOwner = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
} // namespace

class tst_Stores : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;

    // The device store's file in the current test's folder; the user store's file differs only by
    // its "-userID" suffix, so a test can tell which store a save reached.
    QString deviceFile() const { return m_dir->filePath(u"StorageFile"_s); }
    QString userFile() const { return m_dir->filePath(u"StorageFile-userID"_s); }
    // The files as written so far: saves reach them in the background.
    static QByteArray bytes(const QString &path)
    {
        // Waits for pending background writes, so the read below sees every save made before the
        // call rather than an older file or none.
        DocumentDirectoryController::flush();
        QFile file(path);
        // A missing or unreadable file reads as an empty byte array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static std::optional<QVariantMap> contents(const QString &path)
    {
        DocumentDirectoryController::flush();
        // Decodes the archive into the key-to-value map that the store wrote.
        return KeyedArchive::unarchiveObjectWithFile(path);
    }

private slots:
    void init()
    {
        // Replacing the pointer deletes the previous test's directory along with its files.
        m_dir = std::make_unique<QTemporaryDir>();
        // Every store file from here on lands in this directory.
        DocumentsFolder::setOverridePath(m_dir->path());
    }

    // An empty override makes DocumentsFolder::path fall back to its default location, which
    // documentsFolderIsUnderAppData relies on.
    void cleanup() { DocumentsFolder::setOverridePath(QString()); }

    void documentsFolderIsUnderAppData()
    {
        DocumentsFolder::setOverridePath(QString());
        // Test mode points QStandardPaths at test locations, so the comparison touches no real
        // user folders; it is switched off again for the later tests.
        QStandardPaths::setTestModeEnabled(true);
        QCOMPARE(DocumentsFolder::path(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/Documents"_s);
        QStandardPaths::setTestModeEnabled(false);
    }

    void firstSaveCreatesAOneEntryFile()
    {
        QVERIFY(!QFile::exists(deviceFile()));
        QVERIFY(!Repository::device().objectForKey(Device::deviceId).isValid());
        Repository::device().saveObject(u"dev-1"_s, Device::deviceId);
        // The key Device::deviceId is written as the text "deviceId", and the new file holds only
        // that one entry.
        QCOMPARE(*contents(deviceFile()), (QVariantMap{{u"deviceId"_s, u"dev-1"_s}}));
        // A device-store save leaves the user store's file unmade.
        QVERIFY(!QFile::exists(userFile()));
    }

    void documentsFolderIsMadeOwnerOnly()
    {
        // The stores hold the user's e-mail and orders: with the usual umask
        // a plain mkdir would let every local user list and read them.
        const mode_t previous = ::umask(022);
        // Neither "zuvel" nor "zuvel/Documents" exists yet, so the save must create both levels
        // under the permissive umask set above.
        DocumentsFolder::setOverridePath(m_dir->filePath(u"zuvel/Documents"_s));
        Repository::device().saveObject(u"dev-1"_s, Device::deviceId);
        ::umask(previous);
        for (const QString &folder : {m_dir->filePath(u"zuvel"_s), m_dir->filePath(u"zuvel/Documents"_s)}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            // Both levels are checked, because a readable parent would still let others list it.
            QCOMPARE(QFile::permissions(folder) & otherThanOwner, QFileDevice::Permissions());
        }
        QCOMPARE(Repository::device().objectForKey(Device::deviceId).toString(), u"dev-1"_s);
    }

    // Each save rewrites the whole file, so this checks that every earlier entry survives later
    // saves of other keys.
    void savesKeepOtherEntries()
    {
        const QVariantMap completed{{u"orders"_s, QVariantList{QVariantMap{{u"tracking_number"_s, u"T1"_s}}}}};
        Repository::user().saveObject(u"a@b.co"_s, User::email);
        Repository::user().saveObject(completed, User::completedOrders);
        Repository::user().saveObject(QVariantMap{{u"orders"_s, QVariantList{}}}, User::inProgressOrders);
        Repository::user().saveObject(true, User::refreshInprogressOrder);
        // The second save of the same key replaces the first value, so the file keeps false.
        Repository::user().saveObject(false, User::refreshInprogressOrder);
        QCOMPARE(*contents(userFile()), (QVariantMap{
                                            {u"email"_s, u"a@b.co"_s},
                                            {u"completedOrders"_s, completed},
                                            {u"inProgressOrders"_s, QVariantMap{{u"orders"_s, QVariantList{}}}},
                                            {u"refreshInprogressOrder"_s, false},
                                        }));
        // The flag reads back as a bool, not as a number or a string.
        QCOMPARE(Repository::user().objectForKey(User::refreshInprogressOrder).typeId(), QMetaType::Bool);
    }

    // A list answer the inbox keeps is read from its text as the answer was,
    // in its session and after a start (its file read by a new store), and
    // reads as the same models; as a value it is still the answer's object.
    void keptAnswerReadsFromItsText_data()
    {
        QTest::addColumn<bool>("afterAStart");
        QTest::newRow("in-its-session") << false;
        QTest::newRow("after-a-start") << true;
    }

    void keptAnswerReadsFromItsText()
    {
        QFETCH(bool, afterAStart);
        // The text holds escaped quotes, Unicode escapes including a surrogate pair, booleans, a
        // negative zero and a fraction, all things a rewrite of the text could change.
        const QByteArray answer = "{\"status\":\"success\",\"data\":{\"orders\":["
                                  "{\"tracking_number\":\"ZV\\\"1\\\"\",\"so_number\":\"\\u0661\\ud83d\\ude00\","
                                  "\"delivery_isscheduled\":true},{\"tracking_number\":\"ZV2\",\"is_schedulable\":false}],"
                                  "\"count\":-0.0,\"ratio\":0.25}}";
        // Only the "data" object is kept, not the status around it.
        const std::optional<JsonData> data = JsonData::fromText(answer)->object("data");
        QVERIFY(data);
        Repository::user().saveObject(data->toStorable(), User::completedOrders);
        if (afterAStart) {
            // Flushed first so that the copied file holds the save just made.
            DocumentDirectoryController::flush();
            const QString next = m_dir->filePath(u"next-start"_s);
            QVERIFY(QDir().mkpath(next));
            QVERIFY(QFile::copy(userFile(), next + u"/StorageFile-userID"_s));
            DocumentsFolder::setOverridePath(next);
        }

        const std::optional<JsonData> kept = Repository::user().jsonDataForKey(User::completedOrders);
        QVERIFY(kept);
        // A JsonObjectText type shows that the value is held as the answer's text rather than as a
        // converted map.
        QCOMPARE(kept->toStorable().metaType(), QMetaType::fromType<JsonObjectText>()); // read from its text
        // Turns the order models from each side back into JSON objects so the two can be compared;
        // a missing orders field becomes an empty list.
        const auto orders = [](const JsonData &list) {
            QList<QJsonObject> objects;
            for (const Orders &order : list.map<MyOrdersListCompleted::Response>().orders.value_or(QList<Orders>()))
                objects << JsonMapper::toJsonObject(order);
            return objects;
        };
        QCOMPARE(orders(*kept), orders(*data));
        // Guards against both sides being empty, which would also compare equal.
        QCOMPARE(orders(*kept).size(), 2);
        // Read as a plain value, the kept entry still converts to an object equal to the original.
        QCOMPARE(QJsonObject::fromVariantMap(Repository::user().objectForKey(User::completedOrders).toMap()),
                 data->toObject());
        // A key that was never saved gives no JsonData.
        QVERIFY(!Repository::user().jsonDataForKey(User::profile));
    }

    void anAnswerTooDeepToKeepCostsNoOtherEntry()
    {
        // The inbox keeps the raw orders answer; Qt's parser takes one far
        // deeper than the archive does.
        QByteArray text = "1";
        // Each pass wraps the text in one object and one list, so 500 passes nest the 1 a thousand
        // levels deep.
        for (int level = 0; level < 500; ++level)
            text = "{\"orders\":[" + text + "]}";
        const QJsonObject answer = QJsonDocument::fromJson(text).object();
        QVERIFY(!answer.isEmpty());

        // QTest fails the test if this warning naming the key is not emitted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"not stored: .*completedOrders"_s));
        Repository::user().saveObject(QVariant(answer), User::completedOrders);
        Repository::user().saveObject(u"a@b.co"_s, User::email);
        Repository::user().saveObject(true, User::isVarified);
        // The refused value leaves no entry, and later saves still land; comparing optionals makes
        // a file that fails to decode show as a mismatch.
        QCOMPARE(contents(userFile()), std::optional(QVariantMap{{u"email"_s, u"a@b.co"_s}, {u"isVarified"_s, true}}));
        QVERIFY(!Repository::user().objectForKey(User::completedOrders).isValid());
        QCOMPARE(Repository::user().objectForKey(User::email).toString(), u"a@b.co"_s);
    }

    void absentValueChangesNothing()
    {
        Repository::device().saveObject(u"a@b.co"_s, Device::email);
        // An invalid QVariant neither removes nor overwrites the stored value.
        Repository::device().saveObject(QVariant(), Device::email);
        QCOMPARE(Repository::device().objectForKey(Device::email).toString(), u"a@b.co"_s);
    }

    void removing()
    {
        Repository::user().removeObjectForKey(User::profile);
        QVERIFY(!QFile::exists(userFile())); // nothing to remove from: no file made

        Repository::user().saveObject(u"x"_s, User::email);
        Repository::user().removeObjectForKey(User::profile); // not stored: same entries written back
        QCOMPARE(*contents(userFile()), (QVariantMap{{u"email"_s, u"x"_s}}));
        Repository::user().removeObjectForKey(User::email);
        // Removing the last entry leaves an empty archive in place rather than deleting the file.
        QCOMPARE(*contents(userFile()), QVariantMap());
    }

    void clearingTheUserStoreLeavesOneEmptyEntry()
    {
        Repository::device().saveObject(u"dev"_s, Device::deviceId);
        const QByteArray deviceBefore = bytes(deviceFile());
        Repository::user().saveObject(true, User::isVarified);

        Repository::user().clearUserData();
        Repository::device().clearUserData(); // does nothing on the device store

        // Clearing writes a single entry whose key and value are both empty QStrings, not an empty
        // map.
        QCOMPARE(*contents(userFile()), (QVariantMap{{QString(), QString()}}));
        QVERIFY(!Repository::user().objectForKey(User::isVarified).isValid());
        // The byte-for-byte comparison shows that clearing the user store and the device store's
        // clearUserData both left the device file untouched.
        QCOMPARE(bytes(deviceFile()), deviceBefore);
    }

    void clearingWithoutAFileCreatesIt()
    {
        Repository::user().clearUserData();
        // Clearing writes the same one-entry file even when no file existed before.
        QCOMPARE(*contents(userFile()), (QVariantMap{{QString(), QString()}}));
    }

    void damagedFileReadsEmptyAndNextWriteReplacesIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty-file") << QByteArray();
        QTest::newRow("garbage") << QByteArrayLiteral("bplist00 not ours");
        // A valid archive with its last 3 bytes cut off, so that decoding it fails partway
        // through.
        QTest::newRow("truncated") << KeyedArchive::archivedData({{u"deviceId"_s, u"dev"_s}, {u"email"_s, u"e"_s}}).chopped(3);
    }

    void damagedFileReadsEmptyAndNextWriteReplacesIt()
    {
        QFETCH(QByteArray, bytes);
        // Saved before the damage so that the last check can show the other store was not reset.
        Repository::user().saveObject(u"kept"_s, User::email);
        {
            QFile f(deviceFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QVERIFY(!Repository::device().objectForKey(Device::deviceId).isValid());
        // The damaged file is neither rewritten nor deleted when a remove finds nothing it can
        // decode.
        Repository::device().removeObjectForKey(Device::deviceId); // no decodable file: nothing written
        QCOMPARE(tst_Stores::bytes(deviceFile()), bytes);

        // A save after damage writes a fresh archive that holds only the new entry.
        Repository::device().saveObject(u"new"_s, Device::deviceId);
        QCOMPARE(*contents(deviceFile()), (QVariantMap{{u"deviceId"_s, u"new"_s}}));
        QCOMPARE(Repository::user().objectForKey(User::email).toString(), u"kept"_s); // other store untouched
    }

    void noDocumentsFolderLogsAndDoesNothing()
    {
        // A plain file named "file" makes "file/Documents" impossible to create.
        QFile blocker(m_dir->filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DocumentsFolder::setOverridePath(m_dir->filePath(u"file/Documents"_s));
        // The store's log line goes to standard output, so it is captured there rather than
        // through Qt's message handler.
        StdoutCapture capture;
        Repository::device().saveObject(u"x"_s, Device::deviceId);
        const QVariant loaded = Repository::device().objectForKey(Device::deviceId);
        const QByteArray out = capture.text();
        QVERIFY(!loaded.isValid());
        QVERIFY2(out.contains("LogPrinter printLog ===> Cannot get path\n"), out.constData());
    }

    void keyTexts()
    {
        // These texts are the keys written into the archive files, so they must stay as they are
        // for existing files to keep reading.
        QCOMPARE(Repository::UserSpecific(User::isVarified).rawValue(), u"isVarified"_s);
        QCOMPARE(Repository::UserSpecific(User::refreshInprogressOrder).rawValue(), u"refreshInprogressOrder"_s);
        QCOMPARE(Repository::DeviceSpecific(Device::isRegisteredForRemoteNotification).rawValue(),
                 u"isRegisteredForRemoteNotification"_s);
        QCOMPARE(Repository::DeviceSpecific(Device::servicedCountry).rawValue(), u"servicedCountry"_s);
        QCOMPARE(Repository::DeviceSpecific(Device::appUsedOnce).rawValue(), u"appUsedOnce"_s);
    }

    void managersAreTold()
    {
        QVERIFY(Repository::user().storageManager().isUserRelated());
        QVERIFY(!Repository::device().storageManager().isUserRelated());
        // Each call returns the same store instance.
        QVERIFY(&Repository::user() == &Repository::user());
    }

    void userDefaultsVariant()
    {
        // Test mode keeps these reads and writes out of the real settings location.
        QStandardPaths::setTestModeEnabled(true);
        UserDefaultsManager defaults;
        defaults.saveObject(u"v"_s, u"deviceId"_s);
        QCOMPARE(defaults.loadObjectForKey(u"deviceId"_s).toString(), u"v"_s);
        defaults.clearUserData();
        // Unlike the user store, clearUserData here leaves deviceId in place; only an explicit
        // remove below drops it.
        QCOMPARE(defaults.loadObjectForKey(u"deviceId"_s).toString(), u"v"_s);
        defaults.removeObjectForKey(u"deviceId"_s);
        QVERIFY(!defaults.loadObjectForKey(u"deviceId"_s).isValid());
        QStandardPaths::setTestModeEnabled(false);
    }
};

QTEST_GUILESS_MAIN(tst_Stores)
#include "tst_Stores.moc"
