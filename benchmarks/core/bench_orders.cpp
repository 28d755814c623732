// Maps a realistic 10,000-order "orders" answer (a day of its own per order,
// Arabic and Latin texts, JSON escapes) into Orders, on the road the inbox
// takes: the HTTP client parses the text, the inbox maps the parsed object.
// Goal: mapping the parsed object takes at most 1.5 times the bare parse.

#include "core/MyOrdersListInProgress.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/JsonMapper.h"
#include "support/RealisticOrders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template<typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DateFormatter::setDefaultLocale(QStringLiteral("en_US_POSIX"));
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    const int runs = 15;
    const QByteArray text = RealisticOrders::dataText(count);

    qsizetype sink = 0;
    const double parse = medianMs(runs, [&] { sink += QJsonDocument::fromJson(text).object().size(); });
    const QJsonObject parsed = QJsonDocument::fromJson(text).object();
    const double map = medianMs(runs, [&] {
        const auto answer = JsonMapper::fromJsonObject<MyOrdersListInProgress::Response>(parsed);
        sink += answer.orders->size();
    });
    const double fromText = medianMs(runs, [&] {
        const auto answer = JsonMapper::fromJsonText<MyOrdersListInProgress::Response>(text);
        sink += answer->orders->size();
    });

    std::printf("orders: %d (a day each, a third in Arabic, escaped texts), text: %.1f MiB, median of %d runs\n",
                count, double(text.size()) / (1 << 20), runs);
    std::printf("bare parse (QJsonDocument::fromJson):   %8.2f ms\n", parse);
    std::printf("mapping the parsed object into Orders: %8.2f ms, %.2f x the parse (goal <= 1.50)\n", map, map / parse);
    std::printf("mapping from the text (parse included): %8.2f ms, %.2f x the parse%s\n", fromText, fromText / parse,
                sink ? "" : " ");
    return 0;
}
