// The mapper's own JSON reader against Qt's parser on generated texts: valid
// ones and the same mutated. Whatever the reader reads, Qt reads, to the same
// values bit for bit; whatever it refuses without leaving it to Qt's parser,
// Qt refuses; the models read through either road are the same, and so are
// an object's text and the object as a store writes and reads them; a valid
// text is read by the reader itself.
//
// It runs for a few seconds on a fresh seed, printed first. Settings:
//   ZUVEL_JSON_DIFFERENTIAL_SECONDS  how long (3 by default)
//   ZUVEL_JSON_DIFFERENTIAL_SEED     the seed of the run
//   ZUVEL_JSON_DIFFERENTIAL_CASE     only this case of the seed's run
// A failure names its seed and case; the two settings replay it alone.

#include "platform/foundation/JsonMapper.h"
#include "platform/foundation/JsonObjectText.h"
#include "platform/foundation/KeyedArchive.h"

#include "JsonRoads.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

namespace {

// Keys the model binds, some written with escapes, so that texts hit them
// (and repeat them) often.
const char *const kBoundKeys[] = {
    "text", "flag", "count", "big", "ratio", "maybeText", "maybeRatio", "maybeBig", "item", "items", "numbers",
    "words", "dictionary", "key_x", "key\\u005fx", "t\xc3\xa9xt", "t\\u00e9xt", "name", "data", "n\\u0061me",
};

// Numbers at the edges of how Qt's parser keeps them.
const char *const kEdgeNumbers[] = {
    "0", "-0", "-0.0", "0.0", "-0e0", "-0.000e10", "1.0", "1e0", "100e-2", "2.50e1", "1.5", "-0.5", "0.1", "1e-2",
    "9007199254740991", "9007199254740992", "9007199254740993", "9007199254740993.0", "9007199254740993e0",
    "9.007199254740993e15", "1e15", "1e16", "1e17", "1e18", "1e19", "-1e17", "-1e19", "9223372036854775807",
    "9223372036854775807.0", "9223372036854775808", "-9223372036854775808", "-9223372036854775808.0",
    "-9223372036854775809", "-9223372036854775809.0", "-9.2e18", "-9.3e18", "18446744073709551615",
    "18446744073709551616", "4611686018427387904.5", "9223372036854775806.5", "1.0000000000000000000000001",
    "123456789012345678901234567890", "12345678901234567890e-10", "1.7976931348623157e308", "2.2250738585072014e-308",
    "1E+2", "1e-300", "-1e300", "4.9e-324", "1.", ".5", "-.5", "1.e5", "-0.", ".0e-0",
};

// Texts beyond JSON or beyond numbers, which Qt's parser may take or not.
const char *const kOutOfRange[] = {
    "\xef\xbb\xbf", "\"\xef\xbb\xbf" "a\"", "\"\\\xc3\xa9\"", "\\", "\\x", "e5", "-e5", ".", "-.", "1e-", "\"\\u\"",
    "1e400", "-1e400", "1e-400", "4.9e-324", "2.4e-324", "1.8e308", "1.", ".5", "01", "-01", "+1", "-", "1e",
    "1e+", "\"\\ud800\"", "\"\\udc00x\"", "\"\\ud83d\\u0041\"", "\"\\u12\"", "\"\\x\"", "\"a\x01" "b\"",
    "\"a\nb\"", "tru", "nul", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x80\"",
};

class Generator
{
public:
    explicit Generator(quint64 seed) : m_random(seed) {}

    // A valid text with an object or array root, within the reader's range.
    QByteArray validText()
    {
        QByteArray out;
        if (chance(3))
            out += "\xef\xbb\xbf"; // a byte order mark, which Qt's parser takes first
        space(out);
        if (chance(80))
            object(out, 0);
        else
            array(out, 0);
        space(out);
        return out;
    }

    // text with one to four random changes.
    QByteArray mutated(QByteArray text)
    {
        static const char kStructural[] = "{}[]\",:\\-+.eE0123456789tfnu \t\n\r/";
        for (int changes = 1 + int(below(4)); changes > 0; --changes) {
            const qsizetype at = text.isEmpty() ? 0 : qsizetype(below(quint64(text.size()) + 1));
            const char byte = chance(70) ? kStructural[below(sizeof kStructural - 1)] : char(below(256));
            switch (below(7)) {
            case 0:
                if (at < text.size())
                    text.remove(at, 1);
                break;
            case 1:
                text.insert(at, byte);
                break;
            case 2:
                if (at < text.size())
                    text[at] = byte;
                break;
            case 3:
                text.truncate(at);
                break;
            case 4: {
                const qsizetype length = qsizetype(below(quint64(text.size() - at) + 1));
                text.insert(qsizetype(below(quint64(text.size()) + 1)), text.mid(at, length));
                break;
            }
            case 5:
                text.insert(at, pick(kOutOfRange));
                break;
            default:
                text.insert(at, pick(kEdgeNumbers));
                break;
            }
        }
        return text;
    }

private:
    quint64 below(quint64 n) { return n ? m_random() % n : 0; }
    bool chance(int percent) { return below(100) < quint64(percent); }
    template<size_t N>
    const char *pick(const char *const (&items)[N])
    {
        return items[below(N)];
    }

    void space(QByteArray &out)
    {
        static const char kSpace[] = " \t\r\n";
        if (chance(75))
            return;
        for (int n = 1 + int(below(3)); n > 0; --n)
            out += kSpace[below(4)];
    }

    void value(QByteArray &out, int depth)
    {
        space(out);
        const quint64 kind = below(depth > 6 ? 7 : 9);
        switch (kind) {
        case 0:
            out += "null";
            break;
        case 1:
            out += chance(50) ? "true" : "false";
            break;
        case 2:
        case 3:
            number(out);
            break;
        case 4:
        case 5:
        case 6:
            string(out);
            break;
        case 7:
            object(out, depth + 1);
            break;
        default:
            array(out, depth + 1);
            break;
        }
        space(out);
    }

    void object(QByteArray &out, int depth)
    {
        out += '{';
        const int members = int(below(depth == 0 ? 12 : 7));
        for (int i = 0; i < members; ++i) {
            if (i)
                out += ',';
            space(out);
            if (chance(60)) {
                out += '"';
                out += pick(kBoundKeys);
                out += '"';
            } else {
                string(out);
            }
            space(out);
            out += ':';
            value(out, depth);
        }
        space(out);
        out += '}';
    }

    void array(QByteArray &out, int depth)
    {
        out += '[';
        const int elements = int(below(depth == 0 ? 10 : 6));
        for (int i = 0; i < elements; ++i) {
            if (i)
                out += ',';
            value(out, depth);
        }
        space(out);
        out += ']';
    }

    void digits(QByteArray &out, int count, bool leading)
    {
        for (int i = 0; i < count; ++i)
            out += char('0' + (leading && i == 0 ? 1 + below(9) : below(10)));
    }

    void number(QByteArray &out)
    {
        if (chance(35)) {
            out += pick(kEdgeNumbers);
            return;
        }
        if (chance(30))
            out += '-';
        const int whole = int(below(20));
        if (whole == 0)
            out += '0';
        else
            digits(out, whole, true);
        if (chance(40)) {
            out += '.';
            if (chance(30))
                out += QByteArray(1 + int(below(4)), '0');
            else
                digits(out, 1 + int(below(18)), false);
        }
        if (chance(30)) {
            out += chance(50) ? 'e' : 'E';
            if (chance(50))
                out += chance(50) ? '-' : '+';
            // Within a double's normal range, whatever the digits.
            out += QByteArray::number(below(260));
        }
    }

    void codePoint(QByteArray &out, char32_t c)
    {
        out += QString::fromUcs4(&c, 1).toUtf8();
    }

    void string(QByteArray &out)
    {
        static const char kEscapes[] = "\"\\/bfnrt";
        out += '"';
        for (int pieces = int(below(6)); pieces > 0; --pieces) {
            switch (below(9)) {
            case 0:
            case 1: // a plain run, long enough at times for the reader's 16-byte steps
                for (int n = int(below(chance(20) ? 40 : 8)); n > 0; --n) {
                    char c = char(0x20 + below(0x5f));
                    out += c == '"' || c == '\\' ? 'q' : c;
                }
                break;
            case 2:
                out += '\\';
                out += kEscapes[below(sizeof kEscapes - 1)];
                break;
            case 3: { // \u of a code point off the surrogates
                quint64 unit = below(0x10000);
                if (unit >= 0xD800 && unit < 0xE000)
                    unit = below(0x80);
                out += chance(50) ? QByteArray("\\u") + QByteArray::number(unit, 16).rightJustified(4, '0')
                                  : QByteArray("\\u") + QByteArray::number(unit, 16).rightJustified(4, '0').toUpper();
                break;
            }
            case 4: { // a surrogate pair, or one half of it alone (Qt's parser keeps it)
                const char32_t c = char32_t(0x10000 + below(0x100000));
                const char16_t high = QChar::highSurrogate(c);
                const char16_t low = QChar::lowSurrogate(c);
                const quint64 halves = below(8);
                if (halves != 1)
                    out += "\\u" + QByteArray::number(high, 16);
                if (halves != 0)
                    out += "\\u" + QByteArray::number(low, 16);
                break;
            }
            case 5: { // UTF-8 of two, three or four bytes
                static const char32_t kSamples[] = {0xe9,   0x661,    0x645, 0x2013, 0x20ac, 0xfeff, 0xfffe,
                                                    0xffff, 0x1f600, 0x10ffff, 0x7ff, 0x800, 0x10000};
                codePoint(out, kSamples[below(std::size(kSamples))]);
                break;
            }
            case 6:
                codePoint(out, char32_t(0x80 + below(0xD800 - 0x80)));
                break;
            case 7:
                out += chance(50) ? "\\u0000" : "\\ufeff";
                break;
            default: // beyond JSON, as Qt's parser takes it: a control character, any character escaped
                if (chance(50))
                    out += char(below(0x20));
                else
                    out += QByteArray("\\") + "xa'% q"[below(6)];
                break;
            }
        }
        out += '"';
    }

    std::mt19937_64 m_random;
};

quint64 setting(const char *name, quint64 otherwise, bool *given = nullptr)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    if (given)
        *given = ok;
    return ok ? value : otherwise;
}

// The case's own generator: a case is replayed alone from the seed and its number.
quint64 caseSeed(quint64 seed, quint64 number)
{
    std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(number), quint32(number >> 32)};
    quint64 out[1];
    sequence.generate(reinterpret_cast<quint32 *>(out), reinterpret_cast<quint32 *>(out) + 2);
    return out[0];
}

QByteArray shown(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text.left(2000)) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7f && b != '\\' ? QByteArray(1, c) : "\\x" + QByteArray::number(b, 16).rightJustified(2, '0');
    }
    return text.size() > 2000 ? out + "..." : out;
}

} // namespace

class tst_JsonDifferential : public QObject
{
    Q_OBJECT

public:
    // A long run on demand outlasts Qt Test's watchdog otherwise.
    static void initMain()
    {
        const quint64 seconds = setting("ZUVEL_JSON_DIFFERENTIAL_SECONDS", 3);
        if (seconds > 200 && qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((seconds + 120) * 1000));
    }

private:
    struct Tally
    {
        quint64 texts = 0;
        quint64 readerAccepted = 0;
        quint64 qtAccepted = 0;
        quint64 leftToQt = 0;
    };

    // One text on both roads; valid: generated valid, so the reader must read it.
    static void check(const QByteArray &text, bool valid, Tally &tally)
    {
        ++tally.texts;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        const bool qtAccepts = error.error == QJsonParseError::NoError;
        bool leftToQt = false;
        const std::shared_ptr<const JsonTextDocument> parsed = JsonMap::parseText(text, &leftToQt);
        tally.qtAccepted += qtAccepts;
        tally.readerAccepted += bool(parsed);
        tally.leftToQt += !parsed && leftToQt;

        QVERIFY2(!parsed || qtAccepts, "the reader read a text Qt's parser refuses");
        QVERIFY2(parsed || leftToQt || !qtAccepts, "the reader refused a text Qt's parser reads");
        if (valid) {
            QVERIFY2(qtAccepts, "the generator made a text Qt's parser refuses");
            QVERIFY2(parsed, "the reader left a valid text to Qt's parser");
        }
        const QJsonValue expected = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        if (parsed) {
            const QJsonValue root = JsonMap::toJsonValue(JsonMap::rootOf(*parsed));
            QCOMPARE(jsonBits(root), jsonBits(expected));
        }

        // The answer's road: its object, a model from it, and each member
        // object as a store keeps it and reads it back.
        const std::optional<JsonData> answer = JsonData::fromText(text);
        QCOMPARE(answer.has_value(), qtAccepts && document.isObject());
        if (!answer)
            return;
        const QJsonObject object = document.object();
        QCOMPARE(jsonBits(answer->toObject()), jsonBits(object));
        QCOMPARE(probeBits(answer->map<Probe>()), probeBits(JsonMapper::fromJsonObject<Probe>(object)));
        const QStringList keys = object.keys();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Qt's parser reads a key that starts with a byte order mark
            // without it, yet keeps it apart: which of two such members a
            // lookup finds is its own affair.
            if (keys.count(it.key()) > 1)
                continue;
            const std::optional<JsonData> member = answer->object(it.key());
            QCOMPARE(member.has_value(), it.value().isObject());
            if (!member)
                continue;
            const QJsonObject expectedMember = it.value().toObject();
            QCOMPARE(probeBits(member->map<Probe>()), probeBits(JsonMapper::fromJsonObject<Probe>(expectedMember)));
            const QVariant kept = member->toStorable();
            if (kept.metaType() == QMetaType::fromType<JsonObjectText>()) {
                const std::optional<JsonData> again = JsonData::fromText(kept.value<JsonObjectText>().text);
                QVERIFY(again);
                QCOMPARE(jsonBits(again->toObject()), jsonBits(expectedMember));
                // A store writes and reads it back as it would the parsed object.
                const QVariant parsed(expectedMember);
                QCOMPARE(KeyedArchive::archivedEntry(u"k"_s, kept), KeyedArchive::archivedEntry(u"k"_s, parsed));
                const std::optional<QVariant> readBack = KeyedArchive::readBackForm(kept);
                QCOMPARE(readBack.has_value(), KeyedArchive::readBackForm(parsed).has_value());
                if (readBack) {
                    QCOMPARE(KeyedArchive::archivedEntry(u"k"_s, *readBack), KeyedArchive::archivedEntry(u"k"_s, parsed));
                    // Its file read again (a start) gives the same, and so
                    // does the JSON text the store then keeps of it.
                    const std::optional<QVariantMap> file =
                        KeyedArchive::unarchive(KeyedArchive::archivedData(QVariantMap{{u"k"_s, kept}}));
                    QVERIFY(file);
                    QCOMPARE(file->value(u"k"_s), *readBack);
                    const QVariantMap fromFile = file->value(u"k"_s).toMap();
                    if (const std::optional<QByteArray> text = KeyedArchive::jsonObjectText(fromFile)) {
                        const QVariant textKept = QVariant::fromValue(JsonObjectText{*text});
                        QCOMPARE(KeyedArchive::readBackForm(textKept).value_or(QVariant()), QVariant(fromFile));
                    }
                }
            } else {
                QCOMPARE(jsonBits(kept.toJsonObject()), jsonBits(expectedMember));
            }
        }
    }

private slots:
    void readerAgreesWithQtOnGeneratedTexts()
    {
        bool seedGiven = false;
        const quint64 seed = setting("ZUVEL_JSON_DIFFERENTIAL_SEED", QRandomGenerator::system()->generate64(), &seedGiven);
        bool oneCase = false;
        const quint64 only = setting("ZUVEL_JSON_DIFFERENTIAL_CASE", 0, &oneCase);
        const quint64 seconds = setting("ZUVEL_JSON_DIFFERENTIAL_SECONDS", 3);
        qInfo("seed %llu%s, %llu s (ZUVEL_JSON_DIFFERENTIAL_SEED=%llu replays this run)", seed,
              seedGiven ? " (given)" : "", seconds, seed);

        Tally tally;
        QElapsedTimer clock;
        clock.start();
        for (quint64 number = oneCase ? only : 0; oneCase ? number == only : clock.elapsed() < qint64(seconds * 1000);
             ++number) {
            Generator generator(caseSeed(seed, number));
            const QByteArray valid = generator.validText();
            // A valid text, then mutations of it.
            for (int variant = 0; variant < 4; ++variant) {
                const QByteArray text = variant == 0 ? valid : generator.mutated(valid);
                check(text, variant == 0, tally);
                if (QTest::currentTestFailed()) {
                    qWarning("failed on seed %llu, case %llu, %s text: %s\n"
                             "replay: ZUVEL_JSON_DIFFERENTIAL_SEED=%llu ZUVEL_JSON_DIFFERENTIAL_CASE=%llu",
                             seed, number, variant == 0 ? "valid" : "mutated", shown(text).constData(), seed, number);
                    return;
                }
            }
        }
        qInfo("%llu texts in %.1f s: the reader read %llu, Qt's parser %llu; %llu left to Qt's parser",
              tally.texts, double(clock.elapsed()) / 1000, tally.readerAccepted, tally.qtAccepted, tally.leftToQt);
        QVERIFY(tally.texts > 0);
    }
};

QTEST_GUILESS_MAIN(tst_JsonDifferential)
#include "tst_JsonDifferential.moc"
