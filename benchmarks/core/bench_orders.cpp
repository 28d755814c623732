// Maps a 10,000-order "orders" answer into Orders and compares the time with
// parsing the same text alone (goal: at most twice the parse time).
#include "core/MyOrdersListInProgress.h"
#include "platform/foundation/DateFormatter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray ordersAnswer(int count)
{
    QJsonArray orders;
    for (int i = 0; i < count; ++i) {
        const bool scheduled = i % 2 == 0;
        QJsonObject o;
        o.insert(QStringLiteral("tracking_number"), QStringLiteral("ZV%1").arg(1000000 + i));
        o.insert(QStringLiteral("so_number"), QStringLiteral("SO-%1").arg(i));
        o.insert(QStringLiteral("live_status"), QStringLiteral("Out for delivery"));
        o.insert(QStringLiteral("delivery_driver_name"), QStringLiteral("Driver %1").arg(i % 50));
        o.insert(QStringLiteral("status_name"), QStringLiteral("Dispatched"));
        o.insert(QStringLiteral("client_id"), QStringLiteral("C%1").arg(i % 200));
        o.insert(QStringLiteral("client_name"), QStringLiteral("Client %1").arg(i % 200));
        o.insert(QStringLiteral("business_type"), QStringLiteral("B2C"));
        o.insert(QStringLiteral("order_type"), QStringLiteral("delivery"));
        o.insert(QStringLiteral("delivery_scheduledate"), QStringLiteral("2026-%1-%2").arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        o.insert(QStringLiteral("delivery_lat"), QStringLiteral("23.58%1").arg(i % 1000));
        o.insert(QStringLiteral("delivery_lng"), QStringLiteral("58.28%1").arg(i % 1000));
        o.insert(QStringLiteral("delivery_address_line"), QStringLiteral("Building %1, Way %2, Muscat").arg(i % 300).arg(i % 90));
        o.insert(QStringLiteral("status_code"), QStringLiteral("DSP"));
        o.insert(QStringLiteral("delivery_isscheduled"), scheduled);
        o.insert(QStringLiteral("delivery_timeslot"), QStringLiteral("09:00 - 12:00"));
        o.insert(QStringLiteral("live_status_code"), QStringLiteral("DSP"));
        o.insert(QStringLiteral("is_schedulable"), !scheduled);
        orders.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("orders"), orders}}).toJson(QJsonDocument::Compact);
}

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
    const int count = 10000;
    const int runs = 15;
    const QByteArray text = ordersAnswer(count);

    qsizetype sink = 0;
    const double parse = medianMs(runs, [&] { sink += QJsonDocument::fromJson(text).object().size(); });
    const double map = medianMs(runs, [&] {
        const auto answer = JsonMapper::fromJsonText<MyOrdersListInProgress::Response>(text);
        sink += answer->orders->size();
    });

    const QJsonObject parsed = QJsonDocument::fromJson(text).object();
    const double mapOnly = medianMs(runs, [&] {
        const auto answer = JsonMapper::fromJsonObject<MyOrdersListInProgress::Response>(parsed);
        sink += answer.orders->size();
    });

    std::printf("orders: %d, text: %.1f MiB, runs: %d (median)\n", count, double(text.size()) / (1 << 20), runs);
    std::printf("QJsonDocument::fromJson: %8.2f ms\n", parse);
    std::printf("map into Orders:         %8.2f ms (parse included)\n", map);
    std::printf("  of which mapping a parsed object: %8.2f ms\n", mapOnly);
    std::printf("ratio: %.2f (goal <= 2.00)%s\n", map / parse, sink ? "" : " ");
    return 0;
}
