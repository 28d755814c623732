// Reads a realistic order list answer (a day of its own per order, Arabic
// and Latin texts, JSON escapes), 1,000 and 10,000 orders, into Orders on
// the road the inbox takes: the answer's text, envelope included, read once
// by the mapper's own reader and mapped from it. Beside it, the anchor:
// QJsonDocument::fromJson of the same text alone; and mapping the parsed
// object (a QJsonObject).
// Goal: answer text to Orders at most 1.0 times the bare parse.
//
//   build/benchmarks/bench_core_orders [COUNT] [--only qt|text|object|none] [--runs N]
//
// The runs alternate between the ways, so a machine whose load changes
// weighs on all of them alike; medians are printed. --only runs one way
// (after making the text), for counting instructions:
//   valgrind --tool=callgrind build/benchmarks/bench_core_orders 10000 --only text --runs 1
// minus the same with --only none.

#include "core/MyOrdersListInProgress.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonMapper.h"
#include "support/RealisticOrders.h"
#include "support/Statistics.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

qsizetype sink = 0;

// Each way gives what it made, so that it is destroyed after the clock
// stops: the figures are of reading, not of freeing.

// The answer's text to the list of orders, as the inbox reads it: the
// envelope's status, then its data object mapped.
MyOrdersListInProgress::Response fromText(const QByteArray &answer)
{
    const std::optional<JsonData> envelope = JsonData::fromText(answer);
    if (!envelope || envelope->value("status").toString() != u"success")
        return {};
    const std::optional<JsonData> data = envelope->object("data");
    return data ? data->map<MyOrdersListInProgress::Response>() : MyOrdersListInProgress::Response{};
}

QJsonDocument qtParse(const QByteArray &answer)
{
    return QJsonDocument::fromJson(answer);
}

MyOrdersListInProgress::Response fromObject(const QJsonObject &data)
{
    return JsonMapper::fromJsonObject<MyOrdersListInProgress::Response>(data);
}

qsizetype sizeOf(const QJsonDocument &document)
{
    return document.object().size();
}

qsizetype sizeOf(const MyOrdersListInProgress::Response &response)
{
    return response.orders ? response.orders->size() : 0;
}

template<typename F>
double msOf(F &&f)
{
    QElapsedTimer timer;
    timer.start();
    const auto made = f();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sink += sizeOf(made);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DateFormatter::setDefaultLocale(QStringLiteral("en_US_POSIX"));
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    QList<int> counts = {1000, 10000};
    if (args.size() > 1 && !args.at(1).startsWith(u'-'))
        counts = {args.at(1).toInt()};
    const QString only = option("--only");
    const int givenRuns = option("--runs").toInt();

    if (!only.isEmpty()) {
        const QByteArray answer = RealisticOrders::answerText(counts.first());
        const QJsonObject data = only == u"object" ? QJsonDocument::fromJson(answer).object().value(u"data").toObject()
                                                   : QJsonObject();
        for (int run = 0; run < qMax(1, givenRuns); ++run) {
            if (only == u"qt")
                sink += sizeOf(qtParse(answer));
            else if (only == u"text")
                sink += sizeOf(fromText(answer));
            else if (only == u"object")
                sink += sizeOf(fromObject(data));
        }
        std::printf("%s %lld\n", qPrintable(only), static_cast<long long>(sink));
        return 0;
    }

    std::printf("answer text (envelope, a day each, a third in Arabic, escaped texts) to Orders;\n"
                "runs alternate, medians:\n");
    QMap<int, double> perOrder;
    for (const int count : counts) {
        const QByteArray answer = RealisticOrders::answerText(count);
        const QJsonObject data = QJsonDocument::fromJson(answer).object().value(u"data").toObject();
        const int runs = givenRuns > 0 ? givenRuns : (count >= 10000 ? 21 : 61);
        QList<double> qt, text, object;
        for (int run = 0; run < runs; ++run) {
            qt << msOf([&] { return qtParse(answer); });
            text << msOf([&] { return fromText(answer); });
            object << msOf([&] { return fromObject(data); });
        }
        const double anchor = Statistics::median(qt);
        std::printf("  %d orders, %.2f MiB, %d runs:\n", count, double(answer.size()) / (1 << 20), runs);
        std::printf("    bare parse (QJsonDocument::fromJson):       %8.2f ms (anchor)\n", anchor);
        std::printf("    answer text to Orders (the inbox's road):   %8.2f ms, %.2f x the parse (goal <= 1.00)\n",
                    Statistics::median(text), Statistics::median(text) / anchor);
        std::printf("    parsed data object to Orders:               %8.2f ms, %.2f x the parse\n",
                    Statistics::median(object), Statistics::median(object) / anchor);
        std::printf("    per order from the text: %.2f us\n", Statistics::median(text) * 1000 / count);
        perOrder[count] = Statistics::median(text) / count;
    }
    if (perOrder.contains(1000) && perOrder.contains(10000))
        std::printf("  per order from the text at 10,000 / at 1,000: %.2f\n", perOrder[10000] / perOrder[1000]);
    return sink ? 0 : 1;
}
