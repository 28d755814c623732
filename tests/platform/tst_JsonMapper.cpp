/*
 * Tests a mapper that fills a plain struct from a QJsonObject or from JSON text through bindings
 * it declares, and writes it back through the same bindings. It also tests the text reader behind
 * fromJsonText against QJsonDocument: it must accept and refuse the same texts and read the same
 * values. The reader's cost is checked too, in key comparisons for large objects and in fresh heap
 * pages for large texts. Last comes JsonData, which reads an answer's object and maps or stores
 * its members. Each test builds its own input, so none depends on another's order.
 */
#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/JsonObjectText.h"

#include "JsonRoads.h"
#include "JsonTextRows.h"

#include <QHash>
#include <QTest>

#include <bit>
#include <functional>

// The page count is the GNU C library heap's; a sanitizer's heap and its
// shadow memory take pages their own way.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZUVEL_COUNTS_HEAP_PAGES
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Has one member of each kind the mapper binds. The non-empty defaults let a test tell a kept
// default from a value the reader set: for example, count stays 7 when the text gives "count":1.5.
struct Sample
{
    QString text = u"default"_s;
    bool flag = true;
    int count = 7;
    // Is 64-bit, so 9007199254740993 (2^53 + 1) checks that the value arrives exact; a double
    // would round it to 9007199254740992.
    qint64 big = 0;
    double ratio = 0.5;
    // The optionals stay empty when their key is absent, null or of another kind, and toJsonObject
    // leaves an empty one out.
    std::optional<QString> maybeText;
    std::optional<bool> maybeFlag;
    std::optional<int> maybeCount;
    std::optional<Item> item;
    std::optional<QList<Item>> items;
    QList<double> numbers;
    QJsonObject dictionary;

    // One binding per member ties a key to a field. Keys match case-sensitively, and the same list
    // drives both reading and writing.
    void mapping(JsonMap &map)
    {
        map.bind("text", text);
        map.bind("flag", flag);
        map.bind("count", count);
        map.bind("big", big);
        map.bind("ratio", ratio);
        map.bind("maybeText", maybeText);
        map.bind("maybeFlag", maybeFlag);
        map.bind("maybeCount", maybeCount);
        map.bind("item", item);
        map.bind("items", items);
        map.bind("numbers", numbers);
        map.bind("dictionary", dictionary);
    }
};

} // namespace

class tst_JsonMapper : public QObject
{
    Q_OBJECT
private slots:
    void emptyObjectKeepsEveryDefault()
    {
        // Unlike fromJsonText, fromJsonObject returns the struct itself, since an object is always
        // there to read.
        const Sample s = JsonMapper::fromJsonObject<Sample>({});
        QCOMPARE(s.text, u"default"_s);
        QCOMPARE(s.flag, true);
        QCOMPARE(s.count, 7);
        QCOMPARE(s.ratio, 0.5);
        QVERIFY(!s.maybeText && !s.maybeFlag && !s.maybeCount && !s.item && !s.items);
    }

    void valuesOfTheRightKindSet()
    {
        // "unbound" has no binding and is ignored, while "maybeFlag":false and "maybeCount":0 must
        // still fill their optionals.
        const auto s = JsonMapper::fromJsonText<Sample>(QByteArrayLiteral(
            R"({"text":"t","flag":false,"count":-3,"big":9007199254740993,"ratio":2.25,"maybeText":"",)"
            R"("maybeFlag":false,"maybeCount":0,"item":{"name":"x"},"items":[{"name":"a"},{},{"name":"c"}],)"
            R"("numbers":[1,2.5],"dictionary":{"k":[1,null]},"unbound":1})"));
        QVERIFY(s);
        QCOMPARE(s->text, u"t"_s);
        QCOMPARE(s->flag, false);
        QCOMPARE(s->count, -3);
        QCOMPARE(s->big, Q_INT64_C(9007199254740993));
        QCOMPARE(s->ratio, 2.25);
        // QString() compares equal to an empty string, so this alone cannot tell null from empty;
        // the next line does.
        QCOMPARE(s->maybeText, std::optional<QString>(QString()));
        QVERIFY(!s->maybeText->isNull()); // "" is an empty text, as Qt reads it
        QCOMPARE(s->maybeFlag, std::optional<bool>(false));
        QCOMPARE(s->maybeCount, std::optional<int>(0));
        QCOMPARE(s->item->name, u"x"_s);
        QCOMPARE(s->items->size(), 3);
        // An element {} becomes an Item with its own default name, not a skipped element.
        QCOMPARE(s->items->at(1).name, u"unnamed"_s); // nested creation defaults
        QCOMPARE(s->items->at(2).name, u"c"_s);
        QCOMPARE(s->numbers, (QList<double>{1, 2.5}));
        QCOMPARE(s->dictionary.value(u"k"_s).toArray().size(), 2);
    }

    // In every row each named member gets null or a value of another kind. The text still parses,
    // and all the members keep their defaults.
    void otherKindsAndNullKeepDefaults_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nulls") << QByteArrayLiteral(
            R"({"text":null,"flag":null,"count":null,"maybeText":null,"item":null,"items":null})");
        QTest::newRow("number-for-text") << QByteArrayLiteral(R"({"text":5,"maybeText":5})");
        QTest::newRow("text-for-bool") << QByteArrayLiteral(R"({"flag":"false","maybeFlag":"true"})");
        QTest::newRow("number-for-bool") << QByteArrayLiteral(R"({"flag":0,"maybeFlag":1})");
        // 1.5 is not a whole number, so it is neither truncated nor rounded into the int.
        QTest::newRow("fraction-for-int") << QByteArrayLiteral(R"({"count":1.5,"maybeCount":2.5})");
        // 3000000000 is above int's maximum of 2147483647, so it is neither clamped nor wrapped.
        QTest::newRow("too-big-for-int") << QByteArrayLiteral(R"({"count":3000000000})");
        QTest::newRow("text-for-nested") << QByteArrayLiteral(R"({"item":"x","items":"y"})");
        // A single object is not taken as a one-element list.
        QTest::newRow("object-for-list") << QByteArrayLiteral(R"({"items":{"name":"a"}})");
        QTest::newRow("bool-for-number") << QByteArrayLiteral(R"({"ratio":true,"count":true})");
        // Keys differ only in case, and they do not match the bindings.
        QTest::newRow("case-differs") << QByteArrayLiteral(R"({"Text":"x","FLAG":false})");
    }

    void otherKindsAndNullKeepDefaults()
    {
        QFETCH(QByteArray, json);
        const auto s = JsonMapper::fromJsonText<Sample>(json);
        QVERIFY(s);
        QCOMPARE(s->text, u"default"_s);
        QCOMPARE(s->flag, true);
        QCOMPARE(s->count, 7);
        QCOMPARE(s->ratio, 0.5);
        QVERIFY(!s->maybeText && !s->maybeFlag && !s->maybeCount && !s->item && !s->items);
    }

    void listsSkipElementsOfAnotherKind()
    {
        // Elements of the wrong kind are dropped, not defaulted. [1,{…},"b"] gives one Item, and
        // [1,"2",3] gives {1, 3}, because "2" is not converted to a number.
        const auto s = JsonMapper::fromJsonText<Sample>(QByteArrayLiteral(R"({"items":[1,{"name":"a"},"b"],"numbers":[1,"2",3]})"));
        QCOMPARE(s->items->size(), 1);
        QCOMPARE(s->numbers, (QList<double>{1, 3}));
    }

    void emptyArrayGivesAPresentEmptyList()
    {
        // [] gives an engaged optional holding an empty list, which is not the same as an absent
        // key.
        const auto s = JsonMapper::fromJsonText<Sample>(QByteArrayLiteral(R"({"items":[]})"));
        QVERIFY(s->items);
        QVERIFY(s->items->isEmpty());
    }

    // Large objects, keys in no order: repeated keys are found and the last
    // one counts, however alike the keys look, in about as many key
    // comparisons as sorting them takes (as Qt's parser does), not one for
    // every pair.
    void manyMembersReadAsQtReadsThem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("firstKey");
        QTest::addColumn<QByteArray>("lastKey");
        constexpr int count = 20000;
        // Builds {"key(i)":i, …, tail} for all 20000 i. The tail adds members after the others,
        // often repeating an earlier key so that the last one must win.
        const auto object = [](const std::function<QByteArray(int)> &key, const QByteArray &tail) {
            QByteArray json = "{";
            for (int i = 0; i < count; ++i)
                json += '"' + key(i) + "\":" + QByteArray::number(i) + ',';
            json += tail + "}";
            return json;
        };
        // A walk through the numbers in no sorted order.
        const auto shuffled = [](int i) -> QByteArray { return QByteArray::number(qint64(i) * 7919 % count).rightJustified(6, '0'); };
        // Each key is 24 'p's, the six shuffled digits, then 24 's's, so any comparison has to get
        // past long shared bytes to tell two keys apart.
        const auto alike = [&](int i) -> QByteArray { return QByteArray(24, 'p') + shuffled(i) + QByteArray(24, 's'); };
        // firstKey and lastKey are the keys of the first and last members; their values are later
        // checked against Qt's.
        QTest::newRow("short-keys") << object(shuffled, "\"x\":0") << shuffled(0) << shuffled(count - 1);
        QTest::newRow("keys-alike-but-in-the-middle") << object(alike, "\"x\":0") << alike(0) << alike(count - 1);
        // The tail repeats the first key with -1, so reading that key must give -1, not 0.
        QTest::newRow("keys-alike-one-repeated-at-the-end")
            << object(alike, '"' + alike(0) + "\":-1") << alike(0) << alike(count - 1);
        // All 20001 members share one key, and only the tail's -1 may remain.
        QTest::newRow("one-key-throughout") << object([](int) { return QByteArray("key"); }, "\"key\":-1")
                                            << QByteArray("key") << QByteArray("key");
        // Keys sort by the high half of their hash first: two keys whose
        // halves meet, found by trying, are told apart by their bytes, and
        // a key repeated past the other is found.
        QByteArray meeting[2];
        // Maps the high 32 bits of keyHash to the last key seen with them. The loop stops at the
        // first key whose half is already there, pairing it with the earlier key.
        QHash<quint32, QByteArray> halves;
        for (int i = 0; meeting[0].isEmpty(); ++i) {
            const QByteArray key = "half-" + QByteArray::number(i);
            const auto half = quint32(JsonTextDocument::keyHash(key) >> 32);
            if (const auto seen = halves.constFind(half); seen != halves.cend()) {
                meeting[0] = *seen;
                meeting[1] = key;
            }
            halves.insert(half, key);
        }
        const QByteArray a = '"' + meeting[0] + "\":", b = '"' + meeting[1] + "\":";
        // Both colliding keys come after every other member; their values 1 and 2 must stay apart
        // when checked against Qt.
        QTest::newRow("keys-meeting-in-half-their-hash") << object(shuffled, a + "1," + b + '2') << meeting[0] << meeting[1];
        // A third member repeats meeting[0] with 3 after meeting[1], so the repeat must be found
        // past a key whose hash half equals its own.
        QTest::newRow("key-repeated-past-one-meeting-it-in-half-its-hash")
            << object(shuffled, a + "1," + b + "2," + a + '3') << meeting[0] << meeting[1];
    }

    void manyMembersReadAsQtReadsThem()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, firstKey);
        QFETCH(QByteArray, lastKey);
        const std::shared_ptr<const JsonTextDocument> parsed = JsonMap::parseText(json);
        QVERIFY(parsed);
        const quint64 members = parsed->node(parsed->root()).size;
        // The bound is 4·n·bit_width(n). For 20000 members bit_width is 15, so the bound is
        // 1,200,000, far below the roughly 200 million comparisons of every pair.
        const quint64 sortingBound = 4 * members * quint64(std::bit_width(members));
        QVERIFY2(parsed->keyComparisons() <= sortingBound,
                 qPrintable(u"%1 key comparisons for %2 members"_s.arg(parsed->keyComparisons()).arg(members)));

        const QJsonObject expected = QJsonDocument::fromJson(json).object();
        QVERIFY(!expected.isEmpty());
        const std::optional<JsonData> read = JsonData::fromText(json);
        QVERIFY(read);
        // The stored form being JsonObjectText shows the text was read by JsonMap's reader and not
        // handed to Qt.
        QCOMPARE(read->toStorable().metaType(), QMetaType::fromType<JsonObjectText>()); // read by the own reader
        for (const QByteArray &key : {firstKey, lastKey}) {
            const QString name = QString::fromLatin1(key);
            QCOMPARE(read->value(name), expected.value(name));
        }
        // jsonBits compares the whole object, including the members after the repeats.
        QCOMPARE(jsonBits(read->toObject()), jsonBits(expected));
    }

    // A large object or array read from its text takes each page of its
    // tables from the system once (a value's node, 16 bytes; a member, 12,
    // and 8 to sort a large object's keys; an element, 4), not once more
    // for each copy of them: a parse after the C library gave its free
    // memory back, as it does after any large parse, pays a fault for
    // every page it touches, dear on a virtual machine.
    void largeTextTakesPagesOnceForItsTables_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("tableBytes"); // a value's, in all the tables
        QByteArray object = "{";
        // The keys walk the numbers i·7919 mod 200000, padded to six digits, so they arrive
        // unsorted.
        for (int i = 0; i < 200000; ++i)
            object += (i ? ",\"" : "\"") + QByteArray::number(qint64(i) * 7919 % 200000).rightJustified(6, '0') + "\":" + QByteArray::number(i);
        QTest::newRow("object-of-short-keys") << QByteArray(object + '}') << 16 + 12 + 8;
        QByteArray array = "[";
        for (int i = 0; i < 500000; ++i)
            array += (i ? "," : "") + QByteArray::number(i);
        QTest::newRow("array-of-numbers") << QByteArray(array + ']') << 16 + 4;
    }

    void largeTextTakesPagesOnceForItsTables()
    {
#if defined(ZUVEL_COUNTS_HEAP_PAGES)
        QFETCH(QByteArray, json);
        QFETCH(int, tableBytes);
        // ru_minflt counts minor faults, that is, pages the process got from the kernel without
        // reading a disk.
        const auto pagesTaken = [] {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            return qint64(usage.ru_minflt);
        };
        QVERIFY(JsonMap::parseText(json)); // once first: code and stack in memory
        // Hands free heap memory back to the system, so the second parse must take fresh pages, as
        // it would after any large parse.
        malloc_trim(0);
        const qint64 before = pagesTaken();
        const std::shared_ptr<const JsonTextDocument> parsed = JsonMap::parseText(json);
        const qint64 bytes = (pagesTaken() - before) * sysconf(_SC_PAGESIZE);
        QVERIFY(parsed);
        // The root is made last, so its index counts the values made before it.
        const qint64 values = parsed->root(); // the root's, each made before it
        // This allows 25% over the tables' own bytes. For the 500000 numbers, at 20 bytes a value,
        // that is about 12.5 MB of fresh pages.
        QVERIFY2(bytes <= values * tableBytes * 5 / 4,
                 qPrintable(u"%1 bytes of fresh pages for %2 values, %3 a value"_s.arg(bytes).arg(values).arg(double(bytes) / double(values))));
#else
        QSKIP("counts the pages of the GNU C library's heap");
#endif
    }

    void textThatIsNotAnObjectGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("array") << QByteArrayLiteral("[]");
        QTest::newRow("garbage") << QByteArrayLiteral("{\"text\":");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("scalar") << QByteArrayLiteral("1");
        // Nests 1100 arrays, so Qt's parser refuses the text and fromJsonText must refuse it too.
        QTest::newRow("nested-deeper-than-qt-reads")
            << QByteArray("{\"items\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}");
    }

    void textThatIsNotAnObjectGivesNothing()
    {
        QFETCH(QByteArray, json);
        // Both entry points give nothing for the same texts.
        QVERIFY(!JsonMapper::fromJsonText<Sample>(json));
        QVERIFY(!JsonData::fromText(json));
    }

    // fromJsonText reads text with its own parser; it must accept exactly
    // what QJsonDocument accepts and read the same values.
    void textReadingAgreesWithQJsonDocument_data()
    {
        QTest::addColumn<QByteArray>("json");
        addTextReadingRows();
    }

    void textReadingAgreesWithQJsonDocument()
    {
        QFETCH(QByteArray, json);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        const bool qtAccepts = error.error == QJsonParseError::NoError;

        bool leftToQt = false;
        // leftToQt is set when the reader hands the text to Qt's parser instead of refusing it.
        const std::shared_ptr<const JsonTextDocument> parsed = JsonMap::parseText(json, &leftToQt);
        // Strings that start with a byte order mark the reader leaves to Qt's
        // parser; it reads every other text Qt reads, and refuses only what
        // Qt refuses.
        static const QStringList leftToQtRows = {u"byte-order-mark-starting-text"_s, u"byte-order-mark-starting-key"_s};
        // If Qt reads the text but the reader gave nothing, only the byte-order-mark rows may
        // explain it.
        if (qtAccepts && !parsed)
            QVERIFY2(leftToQtRows.contains(QString::fromLatin1(QTest::currentDataTag())), "left a text to Qt");
        if (!parsed && !leftToQt)
            QVERIFY2(!qtAccepts, "refused a text Qt's parser reads");
        if (parsed) {
            QVERIFY2(qtAccepts, "accepted a text QJsonDocument rejects");
            const QJsonValue root = JsonMap::toJsonValue(JsonMap::rootOf(*parsed));
            QCOMPARE(jsonBits(root), jsonBits(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array())));
            const QJsonDocument written = root.isObject() ? QJsonDocument(root.toObject()) : QJsonDocument(root.toArray());
            // The values must also write back the same, compact byte for compact byte.
            QCOMPARE(written.toJson(QJsonDocument::Compact), document.toJson(QJsonDocument::Compact));
        }

        const std::optional<Probe> viaText = JsonMapper::fromJsonText<Probe>(json);
        // A value comes exactly when Qt reads the text and its top level is an object; arrays and
        // refusals give nothing.
        QCOMPARE(viaText.has_value(), qtAccepts && document.isObject());
        if (viaText) {
            const Probe viaObject = JsonMapper::fromJsonObject<Probe>(document.object());
            QCOMPARE(probeBits(*viaText), probeBits(viaObject));
        }
    }

    // An answer's object read from its text: its members, its data object
    // mapped, and that object as a store keeps it, the same as through
    // QJsonDocument, whichever parser read the text.
    void answerDataFromText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("own-reader") << QByteArray(
            "{\"status\":\"success\",\"data\":{\"text\":\"\xd8\xb3\xd9\x88\xd9\x82 \\\"q\\\" \\ud83d\\ude00\","
            "\"items\":[{\"name\":\"a\"}],\"big\":12,\"maybeText\":null},\"extra\":[1]}");
        // 600 nested arrays go past the reader's depth, so the text is left to Qt, yet it must
        // give the same answer.
        QTest::newRow("deeper-than-the-own-reader-goes") << QByteArray(
            "{\"status\":\"success\",\"data\":{\"text\":\"t\",\"items\":[{\"name\":\"a\"}],\"deep\":" + QByteArray(600, '[')
            + QByteArray(600, ']') + "}}");
        QTest::newRow("left-to-qt") << QByteArray(
            "{\"status\":\"success\",\"data\":{\"text\":\"lone \\ud83d\",\"items\":[{\"name\":\"a\"}],\"big\":12}}");
    }

    void answerDataFromText()
    {
        QFETCH(QByteArray, json);
        const QJsonObject expected = QJsonDocument::fromJson(json).object();
        QVERIFY(!expected.isEmpty());
        const std::optional<JsonData> answer = JsonData::fromText(json);
        QVERIFY(answer);
        QCOMPARE(jsonBits(answer->toObject()), jsonBits(expected));
        QCOMPARE(answer->value("status"), QJsonValue(u"success"_s));
        QVERIFY(answer->value("absent").isUndefined());
        // object() gives nothing for a member that is a string, an array or absent.
        QVERIFY(!answer->object("status"));
        QVERIFY(!answer->object("extra"));
        QVERIFY(!answer->object("absent"));

        const std::optional<JsonData> data = answer->object("data");
        QVERIFY(data);
        const QJsonObject expectedData = expected.value(u"data"_s).toObject();
        QCOMPARE(jsonBits(data->toObject()), jsonBits(expectedData));
        const Probe viaData = data->map<Probe>();
        QCOMPARE(probeBits(viaData), probeBits(JsonMapper::fromJsonObject<Probe>(expectedData)));
        // A null maybeText leaves the optional empty, as an absent key would.
        QVERIFY(!viaData.maybeText); // null keeps the absent default

        // The stored form is either the object's text or a QJsonObject, depending on which parser
        // read it; both must hold the same members.
        const QVariant stored = data->toStorable();
        if (stored.metaType() == QMetaType::fromType<JsonObjectText>())
            QCOMPARE(jsonBits(QJsonDocument::fromJson(stored.value<JsonObjectText>().text).object()), jsonBits(expectedData));
        else
            QCOMPARE(jsonBits(stored.toJsonObject()), jsonBits(expectedData));
    }

    void writesBackWithTheSameBindings()
    {
        Sample s;
        s.text = u"ü"_s;
        s.maybeFlag = false;
        s.items = QList<Item>{Item{u"a"_s}};
        s.numbers = {0.25};
        const QJsonObject o = JsonMapper::toJsonObject(s);
        QCOMPARE(o.value(u"text"_s).toString(), u"ü"_s);
        // Members left at their defaults are still written.
        QCOMPARE(o.value(u"flag"_s), QJsonValue(true));
        QCOMPARE(o.value(u"count"_s), QJsonValue(7));
        QCOMPARE(o.value(u"maybeFlag"_s), QJsonValue(false));
        QVERIFY(!o.contains(u"maybeText"_s)); // absent stays absent
        QVERIFY(!o.contains(u"item"_s));
        QCOMPARE(o.value(u"items"_s).toArray().at(0).toObject().value(u"name"_s).toString(), u"a"_s);

        // A round trip through text gives back the members that were set.
        const auto back = JsonMapper::fromJsonText<Sample>(JsonMapper::toJsonText(s));
        QCOMPARE(back->text, s.text);
        QCOMPARE(back->maybeFlag, s.maybeFlag);
        QCOMPARE(back->items->at(0).name, u"a"_s);
        QCOMPARE(back->numbers, s.numbers);
    }
};

// Runs without a QApplication, since no test here shows a widget.
QTEST_APPLESS_MAIN(tst_JsonMapper)
#include "tst_JsonMapper.moc"
