#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/KeyedArchiveStore.h"
#include "platform/ui/TerminationSignals.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int g_signalDuringExit = 0;

// A child run of this program that ends outside any quit, as when the
// display goes and Qt's X11 connection calls exit(1): "exit" does so from
// its event loop, "exit-on-another-thread" from a thread of its own while
// the event loop runs, "return" returns from main without the application
// object's teardown. A signal to quit, if given, comes while the exit
// handlers run. Before that, a change to the store at path is held in
// memory after failed writes (past the file-size limit, retried later than
// the test lasts), and the limit is lifted again.
int endHoldingAChange(int argc, char *argv[])
{
    auto *app = new QCoreApplication(argc, argv);
    const QByteArray ending = argv[2];
    g_signalDuringExit = QByteArray(argv[3]).toInt();
    KeyedArchiveStore &store = KeyedArchiveStore::at(QString::fromLocal8Bit(argv[4]));
    // As the app: a signal to quit is caught, not its end.
    TerminationSignals::catchSignals();

    store.setValue(u"kept"_s, u"before"_s);
    if (!KeyedArchiveStore::flush())
        return 3;
    {
        FileSizeLimit full(rlim_t(QFileInfo(store.path()).size() + 10));
        if (!full.isSet())
            return 3;
        store.setValue(u"held"_s, QString(1000, u'x'));
        // Each failure doubles the pause before the next retry: a minute.
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (KeyedArchiveStore::flush())
                return 3;
        }
    }
    if (g_signalDuringExit) {
        // Registered after the writer's own, so run before it.
        std::atexit([] { ::kill(::getpid(), g_signalDuringExit); });
    }

    if (ending == "return")
        return 0;
    QTimer::singleShot(0, [ending] {
        if (ending == "exit-on-another-thread")
            std::thread([] { std::exit(1); }).detach();
        else
            std::exit(1);
    });
    return app->exec();
}

// A child run whose store's file is a pipe nobody writes to: reading it
// before the first write holds the writer, as a disk that does not answer
// would. It changes the store and exits.
int endWithTheDiskNotAnswering(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    KeyedArchiveStore::at(QString::fromLocal8Bit(argv[3])).setValue(u"held"_s, u"in memory"_s);
    if (qstrcmp(argv[2], "quit") != 0)
        std::exit(1);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

// What the stores say of their reads of one file. A read of it stays at the
// file until the test lets it go.
struct LoadWatch
{
    QString path;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList steps;
    bool letGo = false;

    void release()
    {
        std::lock_guard lock(mutex);
        letGo = true;
        changed.notify_all();
    }
    bool waitForSteps(qsizetype count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return steps.size() >= count; });
    }
};
std::atomic<LoadWatch *> g_loadWatch{nullptr};

void watchLoad(KeyedArchiveStore::LoadStep step, const QString &path)
{
    LoadWatch *watch = g_loadWatch.load();
    if (!watch || path != watch->path)
        return;
    std::unique_lock lock(watch->mutex);
    const bool reading = step == KeyedArchiveStore::LoadStep::Reading;
    watch->steps.append(reading ? u"reading"_s : u"waiting"_s);
    watch->changed.notify_all();
    if (reading)
        watch->changed.wait_for(lock, std::chrono::seconds(30), [watch] { return watch->letGo; });
}

} // namespace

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

    // An answer as the JSON parser gives it: levels of objects and arrays,
    // in turn, around one number.
    static QByteArray nestedAnswerText(int levels, const QByteArray &inner = "1")
    {
        QByteArray text = inner;
        for (int level = levels; level > 0; --level)
            text = level % 2 ? QByteArray("{\"orders\":" + text + '}') : QByteArray('[' + text + ']');
        return text;
    }

    static QJsonObject nestedAnswer(int levels)
    {
        const QByteArray text = nestedAnswerText(levels);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            qFatal("test answer of %d levels does not parse: %s", levels, qPrintable(error.errorString()));
        return document.object();
    }

    static QVariant nestedDictionary(int levels)
    {
        QVariant value = 1;
        for (int level = 0; level < levels; ++level)
            value = QVariantMap{{u"orders"_s, value}};
        return value;
    }

    static int count(const QString &text, const QString &part) { return int(text.count(part)); }

    // A copy of path's file, for a new store to read: what the next start
    // of the app reads.
    QString copyOf(const QString &path)
    {
        const QString copy = freshPath();
        return QFile::copy(path, copy) ? copy : QString();
    }

    static qsizetype entriesIn(const QString &path)
    {
        return KeyedArchive::archivedEntriesWithFile(path).value_or(QList<KeyedArchive::ArchivedEntry>()).size();
    }

    // An archive of texts whose keys are the bytes given, in this order, as
    // an earlier version or a hand may have written them; the i-th entry's
    // value is "vi".
    static bool writeWithKeyBytes(const QString &path, const QByteArrayList &keys)
    {
        QList<QByteArray> entries;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QByteArray entry(4, Qt::Uninitialized);
            qToBigEndian(quint32(keys.at(i).size()), entry.data());
            // An entry of an empty key is its key's size, 0, then the value.
            entries.append(entry + keys.at(i) + KeyedArchive::archivedEntry(QString(), u"v%1"_s.arg(i)).sliced(4));
        }
        QFile file(path);
        const QByteArray data = KeyedArchive::archivedData(entries);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

    // Keys as a file holds them, and the one text they read as, whichever
    // reader reads them: the whole file's or the store's.
    static void addKeyRows()
    {
        QTest::addColumn<QByteArrayList>("file");  // the keys' bytes, in the file's order
        QTest::addColumn<QString>("key");
        const auto text = [](std::initializer_list<char16_t> units) {
            QString out;
            for (const char16_t unit : units)
                out += QChar(unit);
            return out;
        };
        QTest::newRow("ascii") << QByteArrayList{"email"} << u"email"_s;
        QTest::newRow("arabic-and-emoji") << QByteArrayList{"\xd9\x82 \xf0\x9f\x98\x80"} << u"\u0642 \U0001F600"_s;
        QTest::newRow("byte-order-mark-first") << QByteArrayList{"\xef\xbb\xbfk"} << u"\uFEFFk"_s;
        // A surrogate on its own, as the archive writes it: the three bytes
        // of its code point.
        QTest::newRow("lone-high") << QByteArrayList{"A\xed\xa0\x80" "B"} << text({u'A', 0xD800, u'B'});
        QTest::newRow("lone-low") << QByteArrayList{"A\xed\xb0\x80" "B"} << text({u'A', 0xDC00, u'B'});
        QTest::newRow("lone-high-last") << QByteArrayList{"AB\xed\xaf\xbf"} << text({u'A', u'B', 0xDBFF});
        QTest::newRow("reversed-pair") << QByteArrayList{"\xed\xb0\x80\xed\xa0\x80"} << text({0xDC00, 0xD800});
        // Two halves that make a pair read as the character they make.
        QTest::newRow("pair-as-two-halves") << QByteArrayList{"\xed\xa0\xbd\xed\xb8\x80"} << u"\U0001F600"_s;
        // Not UTF-8: each byte that is none reads as U+FFFD.
        QTest::newRow("invalid-utf8") << QByteArrayList{"A\xff" "B"} << text({u'A', 0xFFFD, u'B'});
        // One key twice: the later entry is the one read, by either reader.
        QTest::newRow("written-twice")
            << QByteArrayList{"A\xed\xa0\x80" "B", "A\xed\xa0\x80" "B"} << text({u'A', 0xD800, u'B'});
        QTest::newRow("two-keys-that-read-alike") << QByteArrayList{"A\xfe" "B", "A\xff" "B"} << text({u'A', 0xFFFD, u'B'});
    }

    // A JSON value written out with every UTF-16 unit from 0x80 on as \uXXXX,
    // members sorted: the same text for the same units, whatever the order
    // of the keys.
    static QString units(const QJsonValue &value)
    {
        const auto text = [](const QString &string) -> QString {
            QString out = u"\""_s;
            for (const QChar c : string) {
                if (c.unicode() < 0x80)
                    out += c;
                else
                    out += u"\\u%1"_s.arg(uint(c.unicode()), 4, 16, QChar(u'0'));
            }
            return out + u'"';
        };
        QStringList parts;
        switch (value.type()) {
        case QJsonValue::String:
            return text(value.toString());
        case QJsonValue::Array:
            for (const QJsonValue &element : value.toArray())
                parts << units(element);
            return u'[' + parts.join(u',') + u']';
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            for (auto it = object.constBegin(); it != object.constEnd(); ++it)
                parts << text(it.key()) + u':' + units(it.value());
            parts.sort();
            return u'{' + parts.join(u',') + u'}';
        }
        default:
            return value.toVariant().toString();
        }
    }

    // The answer a store keeps under "answer", as units(): read from its text
    // as an answer is read, then as the store's value.
    static QStringList kept(KeyedArchiveStore &store)
    {
        QStringList read;
        const std::optional<JsonObjectText> text = store.jsonObjectText(u"answer"_s);
        const std::optional<JsonData> data = text ? JsonData::fromText(text->text) : std::nullopt;
        read << (data ? units(data->toObject()) : u"<no text>"_s);
        read << units(QJsonObject::fromVariantMap(store.value(u"answer"_s).toMap()));
        return read;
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

    // The file is read once. A read that comes while the read ahead is at the
    // file waits for that read, rather than reading and decoding the file a
    // second time, and sees the file's values with the changes made before
    // on top; the kept list in it reads as its JSON text.
    void aReadDuringTheReadAheadWaitsForItsRead()
    {
        const QString path = freshPath();
        const QByteArray list =
            "{\"orders\":[{\"n\":3,\"t\":\"\\u0661 \\\"q\\\"\",\"d\":1.5},{\"n\":4,\"t\":\"\",\"d\":null}]}";
        const QJsonObject listObject = QJsonDocument::fromJson(list).object();
        QVERIFY(KeyedArchive::archiveRootObject({{u"email"_s, u"a@b.co"_s},
                                                 {u"isVarified"_s, true},
                                                 {u"refreshInprogressOrder"_s, true},
                                                 {u"completedOrders"_s, listObject.toVariantMap()}},
                                                path));

        LoadWatch watch;
        watch.path = path;
        g_loadWatch = &watch;
        KeyedArchiveStore::setLoadObserverForTesting(&watchLoad);
        const auto unwatch = qScopeGuard([&watch] {
            watch.release();
            KeyedArchiveStore::setLoadObserverForTesting(nullptr);
            KeyedArchiveStore::flush();
            g_loadWatch = nullptr;
        });

        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.setValue(u"refreshInprogressOrder"_s, false);
        store.preload();
        QVERIFY(watch.waitForSteps(1));

        QVariant email;
        QVariant verified;
        QVariant refresh;
        std::optional<JsonObjectText> text;
        std::jthread reader([&] {
            email = store.value(u"email"_s);
            verified = store.value(u"isVarified"_s);
            refresh = store.value(u"refreshInprogressOrder"_s);
            text = store.jsonObjectText(u"completedOrders"_s);
        });
        const auto letGo = qScopeGuard([&watch] { watch.release(); });
        QVERIFY(watch.waitForSteps(2));
        {
            std::lock_guard lock(watch.mutex);
            QCOMPARE(watch.steps, (QStringList{u"reading"_s, u"waiting"_s}));
        }
        watch.release();
        reader.join();

        QCOMPARE(email, QVariant(u"a@b.co"_s));
        QCOMPARE(verified, QVariant(true));
        QCOMPARE(refresh, QVariant(false));
        QVERIFY(text);
        const std::optional<JsonData> read = JsonData::fromText(text->text);
        QVERIFY(read);
        QCOMPARE(read->toObject(), listObject);

        QVERIFY(KeyedArchiveStore::flush());
        {
            std::lock_guard lock(watch.mutex);
            QCOMPARE(watch.steps, (QStringList{u"reading"_s, u"waiting"_s}));
        }
        QCOMPARE(onDisk(path), (QVariantMap{{u"email"_s, u"a@b.co"_s},
                                            {u"isVarified"_s, true},
                                            {u"refreshInprogressOrder"_s, false},
                                            {u"completedOrders"_s, listObject.toVariantMap()}}));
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

    // A dictionary of the file is kept as its JSON text where that text
    // reads back as the very same dictionary (types and bits), so that it is
    // read as an answer is; else it stays a dictionary. Either way the store
    // gives the same value and writes the same bytes.
    void aDictionaryOfTheFileIsKeptAsItsJsonText_data()
    {
        QTest::addColumn<QVariantMap>("dictionary");
        QTest::addColumn<bool>("asText");
        const QVariantMap order{
            {u"tracking_number"_s, u"ZV \"1\" \\ \u0661\n\t\u0001 \U0001F600"_s},
            {u"\uFEFFmark"_s, u"\uFEFF\uFEFFtext"_s},
            {u"count"_s, qint64(-9223372036854775807LL - 1)},
            {u"big"_s, qint64(9223372036854775807LL)},
            {u"ratios"_s, QVariantList{0.1, -1.5e-7, 1e300, 5e-324, 1e19, -9.3e18}},
            {u"flags"_s, QVariantList{true, false, QVariant::fromValue(nullptr)}},
            {u"empty"_s, QVariantMap{}},
            {u"none"_s, QVariantList{}},
            {u""_s, u""_s},
        };
        QTest::newRow("answer") << QVariantMap{{u"orders"_s, QVariantList{order, order}}, {u"e"_s, QVariantMap{}}} << true;
        QTest::newRow("integral-double") << QVariantMap{{u"d"_s, 5.0}} << false;
        QTest::newRow("negative-zero") << QVariantMap{{u"d"_s, -0.0}} << false;
        QTest::newRow("integral-double-deep-inside")
            << QVariantMap{{u"a"_s, QVariantList{QVariantMap{{u"d"_s, 1e18}}}}} << false;
        QTest::newRow("not-finite") << QVariantMap{{u"d"_s, std::numeric_limits<double>::infinity()}} << false;
    }

    void aDictionaryOfTheFileIsKeptAsItsJsonText()
    {
        QFETCH(QVariantMap, dictionary);
        QFETCH(bool, asText);
        const auto bytes = [](const QVariant &value) { return KeyedArchive::archivedEntry(u"entry"_s, value); };
        const QString path = freshPath();
        QVERIFY(KeyedArchive::archiveRootObject({{u"entry"_s, dictionary}}, path));
        const QByteArray file = bytes(dictionary);
        QCOMPARE(bytes(onDisk(path).value(u"entry"_s)), file);

        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        const std::optional<JsonObjectText> text = store.jsonObjectText(u"entry"_s);
        QCOMPARE(text.has_value(), asText);
        if (text) {
            QJsonParseError error{};
            QJsonDocument::fromJson(text->text, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(bytes(*KeyedArchive::readBackForm(QVariant::fromValue(*text))), file);
            const std::optional<JsonData> read = JsonData::fromText(text->text);
            QVERIFY(read);
            QCOMPARE(read->toObject(), QJsonObject::fromVariantMap(dictionary));
        }
        store.setValue(u"flag"_s, true);
        KeyedArchiveStore::flush();
        QCOMPARE(bytes(onDisk(path).value(u"entry"_s)), file);
        QCOMPARE(bytes(store.value(u"entry"_s)), file);
        QVERIFY(!store.jsonObjectText(u"entry"_s)); // read as a value now
    }

    // A surrogate escape without its other half ("\ud800") is one UTF-16
    // unit, as Qt's parser reads it. A kept answer gives the same units read
    // from its text, from the store in the session that kept it, and from a
    // store that reads its file again, as after a start; so does the file.
    void aSurrogateOnItsOwnReadsTheSameAfterAStart_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("lone-high-in-a-text") << QByteArray("{\"t\":\"A\\ud800B\"}");
        QTest::newRow("lone-low-in-a-text") << QByteArray("{\"t\":\"A\\udc00B\"}");
        QTest::newRow("reversed-pair") << QByteArray("{\"t\":\"A\\udc00\\ud800B\"}");
        QTest::newRow("pair") << QByteArray("{\"t\":\"A\\ud83d\\ude00B\"}");
        QTest::newRow("lone-high-first") << QByteArray("{\"t\":\"\\ud800AB\"}");
        QTest::newRow("lone-high-last") << QByteArray("{\"t\":\"AB\\udbff\"}");
        QTest::newRow("lone-low-last") << QByteArray("{\"t\":\"AB\\udfff\"}");
        QTest::newRow("lone-low-alone") << QByteArray("{\"t\":\"\\udc00\"}");
        QTest::newRow("lone-high-before-a-pair") << QByteArray("{\"t\":\"\\ud800\\ud83d\\ude00\"}");
        QTest::newRow("lone-high-in-a-key") << QByteArray("{\"A\\ud800B\":\"v\"}");
        QTest::newRow("lone-low-first-in-a-key") << QByteArray("{\"\\udc00k\":1}");
        QTest::newRow("reversed-pair-as-a-key") << QByteArray("{\"\\udc00\\ud800\":true}");
        QTest::newRow("in-arabic-deep-inside")
            << QByteArray("{\"orders\":[{\"client_name\":\"\xd9\x85\xd8\xb1\xd9\x8a\xd9\x85 \\ud800\","
                          "\"\\udfffk\":[\"\\ud800\",\"x\\n\"]}],\"status\":\"success\"}");
    }
    void aSurrogateOnItsOwnReadsTheSameAfterAStart()
    {
        QFETCH(QByteArray, answer);
        const QString expected = units(QJsonDocument::fromJson(answer).object());
        const std::optional<JsonData> read = JsonData::fromText(answer);
        QVERIFY(read);
        QCOMPARE(units(read->toObject()), expected);

        const QString path = freshPath();
        KeyedArchiveStore::at(path).setValue(u"answer"_s, read->toStorable());
        QCOMPARE(kept(KeyedArchiveStore::at(path)), QStringList({expected, expected}));
        KeyedArchiveStore::flush();
        QCOMPARE(units(QJsonObject::fromVariantMap(onDisk(path).value(u"answer"_s).toMap())), expected);

        const QString again = freshPath();
        QVERIFY(QFile::copy(path, again));
        QCOMPARE(kept(KeyedArchiveStore::at(again)), QStringList({expected, expected}));
    }

    // A store reads each key of its file as the whole file reads it, so that
    // its entries are the file's after a start, and are written back as they
    // were read.
    void aKeyReadsAsTheFileHoldsItAfterAStart_data() { addKeyRows(); }
    void aKeyReadsAsTheFileHoldsItAfterAStart()
    {
        QFETCH(QByteArrayList, file);
        QFETCH(QString, key);
        const QVariant kept = u"v%1"_s.arg(file.size() - 1);
        const QString path = freshPath();
        QVERIFY(writeWithKeyBytes(path, file));
        QCOMPARE(onDisk(path), (QVariantMap{{key, kept}}));

        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        QCOMPARE(store.value(key), kept);
        store.setValue(u"other"_s, true);
        QVERIFY(KeyedArchiveStore::flush());
        QCOMPARE(onDisk(path), (QVariantMap{{key, kept}, {u"other"_s, true}}));
        QCOMPARE(entriesIn(path), 2);

        KeyedArchiveStore &again = KeyedArchiveStore::at(copyOf(path));
        QCOMPARE(again.value(key), kept);
        QCOMPARE(again.value(u"other"_s), QVariant(true));
    }

    // A key set anew after a start replaces the entry the file held under
    // it, whatever bytes the file named it by: the next start reads the new
    // value, never the old entry written back beside it.
    void aKeySetAfterAStartReadsItsNewValueAfterTheNext_data() { addKeyRows(); }
    void aKeySetAfterAStartReadsItsNewValueAfterTheNext()
    {
        QFETCH(QByteArrayList, file);
        QFETCH(QString, key);
        const QString path = freshPath();
        QVERIFY(writeWithKeyBytes(path, file));

        KeyedArchiveStore::at(path).setValue(key, u"new"_s);
        QVERIFY(KeyedArchiveStore::flush());
        QCOMPARE(onDisk(path), (QVariantMap{{key, u"new"_s}}));
        QCOMPARE(entriesIn(path), 1);
        QCOMPARE(KeyedArchiveStore::at(copyOf(path)).value(key), QVariant(u"new"_s));
    }

    void aKeyRemovedAfterAStartIsGoneAfterTheNext_data() { addKeyRows(); }
    void aKeyRemovedAfterAStartIsGoneAfterTheNext()
    {
        QFETCH(QByteArrayList, file);
        QFETCH(QString, key);
        const QString path = freshPath();
        QVERIFY(writeWithKeyBytes(path, file));

        KeyedArchiveStore::at(path).removeValue(key);
        QVERIFY(KeyedArchiveStore::flush());
        QCOMPARE(onDisk(path), QVariantMap());
        QCOMPARE(entriesIn(path), 0);
        KeyedArchiveStore &again = KeyedArchiveStore::at(copyOf(path));
        QVERIFY(again.hasDictionary());
        QVERIFY(!again.value(key).isValid());
    }

    void aValueTooDeepIsRefusedAloneAsItIsSet_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("kept");
        // The entry's value is one level below the root; the number inside
        // it one more than its containers.
        const int fits = KeyedArchive::maxDepth - 1;
        QTest::newRow("answer-deepest-that-fits") << QVariant(nestedAnswer(fits)) << true;
        QTest::newRow("answer-one-level-too-deep") << QVariant(nestedAnswer(fits + 1)) << false;
        // Qt's JSON parser takes answers up to 1,024 levels deep.
        QTest::newRow("answer-1000-levels") << QVariant(nestedAnswer(1000)) << false;
        QTest::newRow("dictionary-one-level-too-deep") << nestedDictionary(fits + 1) << false;
        // Kept as its text: looked at as it is set, as the parsed answer is.
        const auto asText = [](const QByteArray &text) { return QVariant::fromValue(JsonObjectText{text}); };
        QTest::newRow("text-deepest-that-fits") << asText(nestedAnswerText(fits)) << true;
        QTest::newRow("text-one-level-too-deep") << asText(nestedAnswerText(fits + 1)) << false;
        QTest::newRow("text-1000-levels") << asText(nestedAnswerText(1000)) << false;
        // Brackets within texts are no nesting; a quote within one ends nothing.
        QTest::newRow("text-brackets-in-texts") << asText(nestedAnswerText(fits - 1, "{\"a\\\"[{\":\"]}\\\\\",\"[[\":[]}")) << true;
        QTest::newRow("text-brackets-in-texts-too-deep")
            << asText(nestedAnswerText(fits - 1, "{\"a\\\"[{\":\"]}\\\\\",\"[[\":[1]}")) << false;
        // Read by the mapper's reader, which tells the store how deep it goes.
        const auto read = [](const QByteArray &text) { return JsonData::fromText(text).value().toStorable(); };
        QTest::newRow("read-text-deepest-that-fits") << read(nestedAnswerText(fits)) << true;
        QTest::newRow("read-text-one-level-too-deep") << read(nestedAnswerText(fits + 1)) << false;
        QTest::newRow("read-text-1000-levels") << read(nestedAnswerText(1000)) << false;
    }
    void aValueTooDeepIsRefusedAloneAsItIsSet()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, kept);
        const QString path = freshPath();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        const QVariant earlier = QVariantMap{{u"orders"_s, QVariantList{}}};
        store.setValue(u"answer"_s, earlier);
        store.setValue(u"email"_s, u"old@b.co"_s);
        store.setValue(u"isVarified"_s, false);
        QVERIFY(KeyedArchiveStore::flush());

        LogCapture log;
        store.setValue(u"answer"_s, value);
        store.setValue(u"email"_s, u"new@b.co"_s);
        store.setValue(u"isVarified"_s, true);
        const bool flushed = KeyedArchiveStore::flush();
        const QString said = log.text();

        // Refused as it is set, with one warning; the entry keeps what it held.
        QCOMPARE(count(said, u"zuvel.platform.archive: "_s), kept ? 0 : 1);
        QCOMPARE(count(said, u"not stored: the value under \"answer\" cannot be archived"_s), kept ? 0 : 1);
        const QVariant answer = kept ? KeyedArchive::readBackForm(value).value_or(QVariant()) : earlier;
        QCOMPARE(store.value(u"answer"_s), answer);
        // Everything else reaches the file.
        QVERIFY(flushed);
        QCOMPARE(onDisk(path), (QVariantMap{{u"answer"_s, answer}, {u"email"_s, u"new@b.co"_s}, {u"isVarified"_s, true}}));
    }

    void aWriteThatFailsSaysWhyOnceAndKeepsTheFileWhole_data()
    {
        QTest::addColumn<int>("answerSize");
        // Below 16 KiB Qt's save file buffers the write itself.
        QTest::newRow("small-file") << 4000;
        QTest::newRow("large-file") << 100000;
    }
    void aWriteThatFailsSaysWhyOnceAndKeepsTheFileWhole()
    {
        QFETCH(int, answerSize);
        const QString path = freshPath();
        const QString name = QFileInfo(path).fileName();
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.setValue(u"email"_s, u"a@b.co"_s);
        QVERIFY(KeyedArchiveStore::flush());
        const QVariantMap before = onDisk(path);

        LogCapture log;
        QString latest;
        {
            // As on a full disk.
            FileSizeLimit full(rlim_t(QFileInfo(path).size() + 100));
            QVERIFY(full.isSet());
            for (int i = 0; i < 300; ++i) {
                latest = QString(answerSize, u'x') + QString::number(i);
                store.setValue(u"answer"_s, latest);
            }
            QVERIFY(!KeyedArchiveStore::flush());
            store.setValue(u"email"_s, u"b@b.co"_s);
            QVERIFY(!KeyedArchiveStore::flush());

            // The file still holds the last dictionary written, whole, and
            // nothing half-written lies beside it.
            QCOMPARE(onDisk(path), before);
            QCOMPARE(QDir(m_dir.path()).entryList({name + u'*'}, QDir::Files | QDir::Hidden), QStringList{name});
            QCOMPARE(store.value(u"answer"_s), QVariant(latest));
        }
        // Space again: a retry writes without being asked.
        const QVariantMap after{{u"email"_s, u"b@b.co"_s}, {u"answer"_s, latest}};
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(path), after, 15000);
        QVERIFY(KeyedArchiveStore::flush());

        // Why, once, in the system's words.
        const QString said = log.text();
        const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        QCOMPARE(count(said, u"cannot write"_s), 1);
        QVERIFY2(said.contains(name) && said.contains(reason), qPrintable(said));
        QVERIFY2(!said.contains(u"Unknown error"_s), qPrintable(said));
    }

    // A run killed between writing a write's new file and renaming it over
    // the store's file leaves it beside that file; nothing else would ever
    // remove it. A person's own files there stay, whatever they are called.
    void onlyWhatUnfinishedWritesLeftGoesBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QString>("ending");  // after the store file's name
        QTest::addColumn<bool>("removed");
        // The store's writes name their new files so: a mark of their own,
        // six letters or digits and an ending of their own.
        QTest::newRow("unfinished-write") << u".zuvel-write-Fo3oQY.unfinished"_s << true;
        QTest::newRow("unfinished-write-lower-case") << u".zuvel-write-xbqzur.unfinished"_s << true;
        QTest::newRow("unfinished-write-digits") << u".zuvel-write-123456.unfinished"_s << true;
        QTest::newRow("own-backup") << u".backup"_s << false;
        QTest::newRow("own-before") << u".before"_s << false;
        QTest::newRow("own-backup-after-the-mark") << u".zuvel-write-backup"_s << false;
        // As earlier versions named their new files, which a person may
        // name a copy too.
        QTest::newRow("earlier-versions-write") << u".zuvel-write-Fo3oQY"_s << false;
        // As Qt's save file named its new files: a dot and six letters.
        QTest::newRow("six-letters") << u".AbCdEf"_s << false;
        QTest::newRow("five-characters") << u".zuvel-write-Fo3oQ.unfinished"_s << false;
        QTest::newRow("seven-characters") << u".zuvel-write-Fo3oQYx.unfinished"_s << false;
        QTest::newRow("not-letters-or-digits") << u".zuvel-write-Fo-o2Y.unfinished"_s << false;
        QTest::newRow("another-stores-write") << u"-userID.zuvel-write-Fo3oQY.unfinished"_s << false;
        QTest::newRow("another-file") << u".bak"_s << false;
    }
    void onlyWhatUnfinishedWritesLeftGoesBeforeTheFirstWrite()
    {
        QFETCH(QString, ending);
        QFETCH(bool, removed);
        const QString path = freshPath();
        QVERIFY(KeyedArchive::archiveRootObject({{u"email"_s, u"a@b.co"_s}}, path));
        const QString copy = path + ending;
        QVERIFY(QFile::copy(path, copy));

        LogCapture log;
        KeyedArchiveStore &store = KeyedArchiveStore::at(path);
        store.setValue(u"isVarified"_s, true);
        QVERIFY(KeyedArchiveStore::flush());

        QCOMPARE(QFile::exists(copy), !removed);
        QCOMPARE(log.text().contains(u"left by a write that did not finish"_s), removed);
        QCOMPARE(onDisk(path), (QVariantMap{{u"email"_s, u"a@b.co"_s}, {u"isVarified"_s, true}}));
        // This run's write left nothing beside the file.
        const QString leftovers = QFileInfo(path).fileName() + u".zuvel-write-*"_s;
        QStringList beside = QDir(m_dir.path()).entryList({leftovers}, QDir::Files | QDir::Hidden);
        beside.removeAll(QFileInfo(copy).fileName());
        QCOMPARE(beside, QStringList());
    }

    // Under a file-size limit (ulimit -f) a write past it is a failed write,
    // the process's very first included, never the process's end.
    void aFirstWritePastTheFileSizeLimitFailsAndIsSaid()
    {
        const QString path = freshPath();
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--write-and-exit"_s, path});
        child.setChildProcessModifier([] {
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
        child.start();
        QVERIFY(child.waitForFinished(10000));
        const QString said = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(count(said, u"cannot write"_s), 1);
        QVERIFY2(said.contains(QFileInfo(path).fileName()) && said.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
                 qPrintable(said));
        QVERIFY2(said.contains(u"changes that could not be written are lost"_s), qPrintable(said));
        QVERIFY(!QFile::exists(path));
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

    // However the process ends short of SIGKILL, a change held after failed
    // writes gets one last try, which succeeds once the disk has room.
    void aHeldChangeGetsALastTryHoweverTheProcessEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("signalDuringExit");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit-from-the-event-loop") << u"exit"_s << 0 << 1;
        QTest::newRow("exit-on-another-thread") << u"exit-on-another-thread"_s << 0 << 1;
        QTest::newRow("return-without-the-application-teardown") << u"return"_s << 0 << 0;
        QTest::newRow("exit-then-SIGTERM") << u"exit"_s << int(SIGTERM) << 1;
        QTest::newRow("exit-then-SIGINT") << u"exit"_s << int(SIGINT) << 1;
        QTest::newRow("exit-then-SIGHUP") << u"exit"_s << int(SIGHUP) << 1;
    }
    void aHeldChangeGetsALastTryHoweverTheProcessEnds()
    {
        QFETCH(QString, ending);
        QFETCH(int, signalDuringExit);
        QFETCH(int, exitCode);
        const QString path = freshPath();
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({u"--end-holding-a-change"_s, ending, QString::number(signalDuringExit), path});
        child.setChildProcessModifier([] {
            for (const int signal : {SIGTERM, SIGINT, SIGHUP})
                ::signal(signal, SIG_DFL);
        });
        child.start();
        QVERIFY(child.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() != 3, qPrintable(said));
        QCOMPARE(child.exitCode(), exitCode);
        QVERIFY2(said.contains(u"cannot write"_s), qPrintable(said));
        QCOMPARE(onDisk(path), (QVariantMap{{u"kept"_s, u"before"_s}, {u"held"_s, QString(1000, u'x')}}));
        QVERIFY2(!said.contains(u"lost"_s), qPrintable(said));
    }

    // A disk that does not answer holds a quit or an exit up for a few
    // seconds at most, and the change is said to be lost.
    void aDiskThatDoesNotAnswerDoesNotHoldTheEnd_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("exit") << u"exit"_s << 1;
        QTest::newRow("quit") << u"quit"_s << 0;
    }
    void aDiskThatDoesNotAnswerDoesNotHoldTheEnd()
    {
        QFETCH(QString, ending);
        QFETCH(int, exitCode);
        const QString path = freshPath();
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QProcess child;
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {u"--end-with-the-disk-not-answering"_s, ending, path});
        const bool ended = child.waitForFinished(30000);
        if (!ended)
            child.kill();
        QVERIFY2(ended, "still running after 30 s");
        qInfo("the end took %lld ms", clock.elapsed());
        const QString said = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), exitCode);
        QVERIFY2(said.contains(u"changes not written within the exit's few seconds are lost"_s), qPrintable(said));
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
    if (argc == 5 && qstrcmp(argv[1], "--end-holding-a-change") == 0)
        return endHoldingAChange(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--end-with-the-disk-not-answering") == 0)
        return endWithTheDiskNotAnswering(argc, argv);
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
