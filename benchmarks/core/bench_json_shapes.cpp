// The mapper's own JSON reader against QJsonDocument::fromJson on texts of
// hard shapes: many members, keys that look repeated, long keys sharing
// their beginnings, deep nesting, long texts full of escapes, big arrays;
// the realistic order list beside them. The reader's contract: never more
// than Qt's own parse, whatever the shape.
//
//   build/benchmarks/bench_json_shapes [--runs N] [--shape NAME] [--only reader|qt|none]
//
// Runs alternate between the two parsers; medians are printed, with the
// pages each parse took from the system (minor page faults: a parse that
// takes memory the C library has just given back pays a fault for every
// page it touches, dear on a virtual machine) and the reader's key
// comparisons per member. --only runs one parser on one shape
// (after making the text), for counting instructions:
//   valgrind --tool=callgrind build/benchmarks/bench_json_shapes --shape many-members --only reader --runs 1
// minus the same with --only none.

#include "platform/foundation/JsonTextDocument.h"
#include "support/RealisticOrders.h"
#include "support/Statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

// One benchmark case: a name matched by --shape and printed in the table, a description printed
// beside the figures, and a function that makes the JSON text. The text is made once per shape
// before its runs, so building it is never timed.
struct Shape
{
    const char *name;
    const char *what;
    // Called only when the shape is selected, so unselected shapes never build their large texts.
    std::function<QByteArray()> make;
};

// Zero-pads i to width digits, so that the keys of one shape all have one length: numbered(42, 6)
// gives "000042". A number wider than width is left whole.
QByteArray numbered(qint64 i, int width)
{
    return QByteArray::number(i).rightJustified(width, '0');
}

// count members, key(i) each, in an order that is not sorted.
QByteArray object(int count, const std::function<QByteArray(qint64)> &key)
{
    QByteArray json = "{";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        // Member i takes key index i * 7919 mod count, computed in 64 bits. 7919 shares no factor
        // with 200,000, 100,000 or 10,000, so the keys visit every index once, out of order: with
        // 100,000 members, member 13 gets key index 2,947. The values stay 0, 1, 2 in order.
        json += '"' + key(qint64(i) * 7919 % count) + "\":" + QByteArray::number(i);
    }
    return json + '}';
}

QList<Shape> shapes()
{
    return {
        {"many-members", "one object, 200,000 short keys", []() -> QByteArray {
             return object(200000, [](qint64 i) -> QByteArray { return numbered(i, 6); });
         }},
        {"keys-alike", "one object, 100,000 keys alike but for 6 bytes in their middle", []() -> QByteArray {
             // Each key is 24 'p', six digits and 24 's', 54 bytes in all, so two keys differ only
             // in the digits.
             return object(100000, [](qint64 i) -> QByteArray { return QByteArray(24, 'p') + numbered(i, 6) + QByteArray(24, 's'); });
         }},
        {"one-key-repeated", "one object, one key 100,000 times", []() -> QByteArray {
             return object(100000, [](qint64) -> QByteArray { return QByteArray("key"); });
         }},
        {"long-keys-shared-beginnings", "one object, 10,000 keys of 1,000 bytes, the first 994 the same", []() -> QByteArray {
             // 994 'k' and six digits make 1,000-byte keys, so a byte-by-byte comparison of two
             // keys runs past 994 equal bytes before it finds a difference.
             return object(10000, [](qint64 i) -> QByteArray { return QByteArray(994, 'k') + numbered(i, 6); });
         }},
        {"objects-of-40-members", "10,000 objects of 40 members each, the last one repeated", []() -> QByteArray {
             QByteArray json = "[";
             for (int o = 0; o < 10000; ++o) {
                 json += o ? ",{" : "{";
                 // member_0 to member_39, each followed by a comma; member_39 is then written a
                 // second time and closes the object, giving 41 members with one duplicate key.
                 for (int m = 0; m < 40; ++m)
                     json += "\"member_" + QByteArray::number(m) + "\":" + QByteArray::number(m) + ',';
                 json += "\"member_39\":0}";
             }
             return json + ']';
         }},
        {"deep-nesting", "1,000 values nested 500 levels deep, arrays and objects in turn", []() -> QByteArray {
             QByteArray one;
             for (int level = 0; level < 500; ++level)
                 one += level % 2 ? "{\"a\":" : "[";
             one += "1";
             for (int level = 499; level >= 0; --level)
                 one += level % 2 ? "}" : "]";
             QByteArray json = "[";
             for (int i = 0; i < 1000; ++i)
                 json += (i ? "," : "") + one;
             return json + ']';
         }},
        {"long-escaped-texts", "100 texts of 64 KiB, an escape every few characters", []() -> QByteArray {
             QByteArray text;
             // The pattern repeats until the text reaches at least 64 KiB, so it can end a little
             // past that size. Every repetition carries escape sequences of several kinds.
             while (text.size() < 64 * 1024)
                 text += "line \\\"q\\\" \\u00e9\\n\\ud83d\\ude00 \\\\ \\t";
             QByteArray json = "{\"texts\":[";
             for (int i = 0; i < 100; ++i)
                 json += (i ? ",\"" : "\"") + text + '"';
             return json + "]}";
         }},
        {"one-long-text", "one text of 8 MiB, no escapes", []() -> QByteArray {
             // 8 << 20 gives 8 MiB of 'x' between the quotes.
             return "[\"" + QByteArray(8 << 20, 'x') + "\"]";
         }},
        {"big-array-of-numbers", "1,000,000 numbers, integers and fractions", []() -> QByteArray {
             QByteArray json = "[";
             for (int i = 0; i < 1000000; ++i)
                 json += (i ? "," : "") + (i % 2 ? QByteArray::number(i) : QByteArray::number(i) + ".25");
             return json + ']';
         }},
        {"big-array-of-objects", "200,000 objects of two members", []() -> QByteArray {
             QByteArray json = "[";
             for (int i = 0; i < 200000; ++i)
                 json += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + ",\"ok\":true}";
             return json + ']';
         }},
        {"orders-10000", "the realistic order list answer, 10,000 orders", []() -> QByteArray {
             return RealisticOrders::answerText(10000);
         }},
        {"orders-cut-short", "the same without its last byte: refused", []() -> QByteArray {
             // Dropping the final byte leaves the JSON incomplete, so the text cannot be read as a
             // whole.
             return RealisticOrders::answerText(10000).chopped(1);
         }},
        {"orders-control-character", "the same with a raw tab in its last text, which Qt's parser takes", []() -> QByteArray {
             QByteArray text = RealisticOrders::answerText(10000);
             // The tab goes just before the quote that closes the value preceding the last
             // live_status_code key, so it ends up inside that value.
             return text.insert(text.lastIndexOf("\",\"live_status_code\""), '\t');
         }},
        {"orders-lone-surrogate", "the same with a surrogate escape on its own in its last text", []() -> QByteArray {
             QByteArray text = RealisticOrders::answerText(10000);
             // The same place as the tab case, but with a surrogate escape that has no partner
             // after it.
             return text.insert(text.lastIndexOf("\",\"live_status_code\""), "\\ud800");
         }},
        {"orders-marked-text", "the same with a text starting with a byte order mark last: left to Qt's parser", []() -> QByteArray {
             QByteArray text = RealisticOrders::answerText(10000);
             // The + 1 steps past that closing quote, so a new member named mark follows the
             // value; its value is the three byte-order-mark bytes.
             return text.insert(text.lastIndexOf("\",\"live_status_code\"") + 1, ",\"mark\":\"\xef\xbb\xbf\"");
         }},
    };
}

// Every parse result is added here, and --only mode prints the total, so each parse has an
// observable effect and cannot be dropped as unused work.
qsizetype sink = 0;

// Returns the process's minor page faults so far; callers take the difference around a single
// parse.
double minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// The reader's road: Qt's parser as well where the reader leaves a text to it.
double readerMs(const QByteArray &text, quint64 *comparisons = nullptr, double *faults = nullptr)
{
    // The clock and the fault count cover the document's construction, its parse and any Qt
    // fallback. The document is destroyed only after both readings are taken, so freeing it is not
    // counted.
    const double faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    JsonTextDocument document;
    bool read = document.parse(text);
    // Qt's parse runs, and counts toward the reader's time, only when the reader declines the text
    // and marks it as left to Qt. A text the reader refuses outright costs only the reader's own
    // attempt.
    if (!read && document.leftToQt())
        read = !QJsonDocument::fromJson(text).isNull();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (faults)
        *faults = minorFaults() - faultsBefore;
    sink += read;
    if (comparisons)
        *comparisons = document.keyComparisons();
    return ms;
}

// The same two measurements for QJsonDocument::fromJson alone; a null document counts as a parse
// that failed.
double qtMs(const QByteArray &text, double *faults = nullptr)
{
    const double faultsBefore = minorFaults();
    QElapsedTimer timer;
    timer.start();
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (faults)
        *faults = minorFaults() - faultsBefore;
    sink += !document.isNull();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Returns the argument that follows name. It returns an empty string when name is absent, when
    // it sits at index 0 (the program name), or when it is the last argument.
    const auto option = [&args](const char *name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    // --runs must be a positive integer; anything else, including its absence, gives 11 runs.
    const int runs = qMax(1, option("--runs").toInt() > 0 ? option("--runs").toInt() : 11);
    const QString only = option("--only");
    const QString chosen = option("--shape");

    // With --only, only the shape named by --shape is made, and it is parsed runs times by the
    // chosen parser, or by none. The instruction count minus the count for none is then the parse
    // alone. An empty or unknown --shape exits with status 2.
    if (!only.isEmpty()) {
        for (const Shape &shape : shapes()) {
            if (chosen != QLatin1String(shape.name))
                continue;
            const QByteArray text = shape.make();
            for (int run = 0; run < runs; ++run) {
                if (only == u"reader")
                    readerMs(text);
                else if (only == u"qt")
                    qtMs(text);
            }
            std::printf("%s %s %lld\n", shape.name, qPrintable(only), static_cast<long long>(sink));
            return 0;
        }
        std::fprintf(stderr, "no shape %s\n", qPrintable(chosen));
        return 2;
    }

    std::printf("reader (JsonTextDocument::parse, and Qt's parse of a text it leaves to it) against\n"
                "QJsonDocument::fromJson, %d runs each, alternating; medians:\n",
                runs);
    std::printf("  %-28s %9s %11s %11s %7s %17s %12s\n", "shape", "MiB", "reader ms", "Qt ms", "ratio",
                "faults reader/Qt", "cmp/member");
    double worst = 0;
    QByteArray worstName;
    for (const Shape &shape : shapes()) {
        if (!chosen.isEmpty() && chosen != QLatin1String(shape.name))
            continue;
        const QByteArray text = shape.make();
        QList<double> reader, qt, readerFaults, qtFaults;
        quint64 comparisons = 0;
        // Each run times the reader and then Qt on the same text, so a change in the machine's
        // load falls on both parsers.
        for (int run = 0; run < runs; ++run) {
            double faults = 0;
            reader << readerMs(text, &comparisons, &faults);
            readerFaults << faults;
            qt << qtMs(text, &faults);
            qtFaults << faults;
        }
        // An extra, untimed parse decides the row's note and supplies the member count for the
        // comparisons column.
        JsonTextDocument document;
        const bool read = document.parse(text);
        // A refused text and a text left to Qt both fail parse here; leftToQt tells the two apart.
        const char *note = read ? "" : document.leftToQt() ? " (left to Qt's parser)" : " (refused)";
        quint64 members = 0;
        // Walks every node index from 0 through the root's and sums the member counts of object
        // nodes. A text that was not read gives 0 members, and the column then shows "-".
        for (quint32 i = 0; read && i <= document.root(); ++i) {
            if (document.node(i).kind == JsonTextDocument::Object)
                members += document.node(i).size;
        }
        // A ratio above 1 means the reader was slower than Qt on that shape; the largest ratio
        // among the shapes run is reported at the end.
        const double ratio = Statistics::median(reader) / Statistics::median(qt);
        if (ratio > worst) {
            worst = ratio;
            worstName = shape.name;
        }
        const QByteArray faults = QByteArray::number(Statistics::median(readerFaults)) + " / "
                                  + QByteArray::number(Statistics::median(qtFaults));
        std::printf("  %-28s %9.2f %11.2f %11.2f %7.2f %17s %12s   %s%s\n", shape.name, double(text.size()) / (1 << 20),
                    Statistics::median(reader), Statistics::median(qt), ratio, faults.constData(),
                    members ? qPrintable(QString::number(double(comparisons) / double(members), 'f', 2)) : "-",
                    shape.what, note);
    }
    // If --shape matches nothing, no row runs, and this line prints an empty name with 0.00.
    std::printf("worst shape: %s, %.2f x Qt's parse (goal <= 1.00)\n", worstName.constData(), worst);
    return 0;
}
