#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/KeyedArchiveStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace Qt::StringLiterals;

// Stores live for the whole process, one per path: each case uses files of
// its own in a fresh folder.
class tst_KeyedArchiveStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString freshPath()
    {
        static int n = 0;
        return m_dir.filePath(u"StorageFile-%1"_s.arg(++n));
    }

    static QVariantMap onDisk(const QString &path)
    {
        return KeyedArchive::unarchiveObjectWithFile(path).value_or(QVariantMap{{u"<none>"_s, true}});
    }

private slots:
    void readsSeeTheLatestChangeAndTheFileFollows()
    {
        const QString path = freshPath();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        QCOMPARE(&KeyedArchiveStore::at(path), &store);
        QVERIFY(!store.hasDictionary());
        for (int i = 0; i < 200; ++i)
            store.setValue(u"count"_s, i);
        store.setValue(u"name"_s, u"ق ✓"_s);
        QCOMPARE(store.value(u"count"_s), QVariant(qint64(199)));
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(path), (QVariantMap{{u"count"_s, qint64(199)}, {u"name"_s, u"ق ✓"_s}}));

        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(path) & others, QFileDevice::Permissions());

        store.removeValue(u"count"_s);
        QVERIFY(!store.value(u"count"_s).isValid());
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(path), (QVariantMap{{u"name"_s, u"ق ✓"_s}}));
    }

    void changesBeforeTheFileIsReadApplyOnTopOfIt()
    {
        const QString path = freshPath();
        QVERIFY(KeyedArchive::archiveRootObject({{u"kept"_s, 1}, {u"gone"_s, 2}, {u"changed"_s, 3}}, path));
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.setValue(u"changed"_s, 4);
        store.removeValue(u"gone"_s);
        store.setValue(u"added"_s, true);
        const QVariantMap expected{{u"kept"_s, qint64(1)}, {u"changed"_s, qint64(4)}, {u"added"_s, true}};
        QCOMPARE(store.value(u"kept"_s), QVariant(qint64(1)));
        QVERIFY(!store.value(u"gone"_s).isValid());
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(path), expected);
    }

    void removingFromAMissingFileMakesNone()
    {
        const QString path = freshPath();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.removeValue(u"anything"_s);
        KeyedArchiveStore::flush();
        QVERIFY(!QFile::exists(path));
        QVERIFY(!store.hasDictionary());
    }

    void valuesReadBackAsFromTheFile()
    {
        const QString path = freshPath();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        const QJsonObject answer = QJsonDocument::fromJson(R"({"orders":[{"n":3,"b":true,"t":"\u0661"}]})").object();
        store.setValue(u"answer"_s, QVariant(answer));
        store.setValue(u"small"_s, int(7));
        const QVariant read = store.value(u"answer"_s);
        QCOMPARE(read.typeId(), QMetaType::QVariantMap);
        QCOMPARE(QJsonObject::fromVariantMap(read.toMap()), answer);
        QCOMPARE(store.value(u"small"_s).typeId(), QMetaType::LongLong);
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(path).value(u"answer"_s), read);

        // What cannot be archived is refused and the entry stays as it was.
        store.setValue(u"small"_s, QVariant::fromValue(QSize(1, 2)));
        QCOMPARE(store.value(u"small"_s), QVariant(qint64(7)));
    }

    // A list answer is kept as the text of its object: written and read
    // back exactly as the same object given parsed, before and after the
    // file is written.
    void jsonObjectTextIsKeptAsItsObject_data()
    {
        QTest::addColumn<bool>("writtenFirst");
        QTest::newRow("read-before-written") << false;
        QTest::newRow("read-after-written") << true;
    }

    void jsonObjectTextIsKeptAsItsObject()
    {
        QFETCH(bool, writtenFirst);
        const QByteArray text = "{\"orders\":[{\"n\":3,\"b\":true,\"t\":\"\\u0661 \\\"q\\\"\",\"x\":null,\"d\":1.5}],\"e\":{}}";
        const QString textPath = freshPath();
        const QString objectPath = freshPath();
        KeyedArchiveStore::at(textPath).setValue(u"answer"_s, QVariant::fromValue(JsonObjectText{text}));
        KeyedArchiveStore::at(objectPath).setValue(u"answer"_s, QVariant(QJsonDocument::fromJson(text).object()));
        if (writtenFirst) {
            KeyedArchiveStore::flush();
            QCOMPARE(onDisk(textPath), onDisk(objectPath));
        }
        const QVariant read = KeyedArchiveStore::at(textPath).value(u"answer"_s);
        QCOMPARE(read.typeId(), QMetaType::QVariantMap);
        QCOMPARE(read, KeyedArchiveStore::at(objectPath).value(u"answer"_s));
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(textPath), onDisk(objectPath));
        QVERIFY(onDisk(textPath).contains(u"answer"_s));
    }

    void replaceDropsWhatWasThereAndPendingChanges()
    {
        const QString path = freshPath();
        QVERIFY(KeyedArchive::archiveRootObject({{u"token"_s, u"old"_s}}, path));
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.setValue(u"pending"_s, 1);
        store.replace({{QString(), QString()}});
        KeyedArchiveStore::flush();
        QCOMPARE(onDisk(path), (QVariantMap{{QString(), QString()}}));
        QVERIFY(!store.value(u"token"_s).isValid());
        QVERIFY(!store.value(u"pending"_s).isValid());
    }

    void changesFromManyThreadsAllLand()
    {
        const QString path = freshPath();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 100; ++i)
                    store.setValue(u"t%1"_s.arg(t), i);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        KeyedArchiveStore::flush();
        const QVariantMap file = onDisk(path);
        QCOMPARE(file.size(), 4);
        for (int t = 0; t < 4; ++t)
            QCOMPARE(file.value(u"t%1"_s.arg(t)), QVariant(qint64(99)));
    }

    void pendingChangesAreWrittenWhenTheProcessEnds()
    {
        // A child run of this program changes a store and returns from main()
        // at once; the change must still reach the file.
        const QString path = freshPath();
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--write-and-exit"_s, path});
        child.start();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(onDisk(path), (QVariantMap{{u"written"_s, u"at exit"_s}}));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--write-and-exit") == 0) {
        QCoreApplication app(argc, argv);
        KeyedArchiveStore::at(QString::fromLocal8Bit(argv[2])).setValue(u"written"_s, u"at exit"_s);
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_KeyedArchiveStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeyedArchiveStore.moc"
