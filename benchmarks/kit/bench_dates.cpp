// Times the shared date formatter the way the order list uses it: one
// formatter, the pattern switched on every call.
#include "kit/AppDateTimeFormatter.h"

#include <QElapsedTimer>
#include <QTimeZone>

#include <cstdio>

int main()
{
    // Locale and time zone are set before the shared formatter is first taken, so the texts it
    // produces and their cost do not depend on the machine's own settings.
    DateFormatter::setDefaultLocale(QStringLiteral("en_US"));
    DateFormatter::setDefaultTimeZone(QTimeZone::utc());
    auto &formatter = AppDateTimeFormatter::shared();
    constexpr int rounds = 20000;

    QElapsedTimer timer;
    timer.start();
    int nonEmpty = 0;
    for (int i = 0; i < rounds; ++i) {
        // The day runs 1 to 28, so every generated date exists in March; for i = 30 the day is 1 +
        // 30 % 28 = 3, giving "2017-03-03".
        const QString day = QStringLiteral("2017-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        // Each round formats two texts and counts those that came out non-empty, so a full run
        // prints 40,000 when every call produced text; the printed count also keeps the results in
        // use.
        nonEmpty += !formatter.formatDate(day, AppDateFomatters::orderProgressDateFormatIn,
                                          AppDateFomatters::orderProgressDateFormatOut).isEmpty();
        nonEmpty += !formatter.formatDateTime(QStringLiteral("14:30"), AppDateFomatters::timeSlotScheduleIn,
                                              AppDateFomatters::alternateTimeSlotScheduleIn,
                                              AppDateFomatters::orderProgressTimeFormatOut).isEmpty();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("order card dates: %d rounds (date + slot time) in %.1f ms, %.2f us per round, %d texts\n",
                rounds, ms, ms * 1000.0 / rounds, nonEmpty);

    QList<Orders> orders;
    for (int i = 0; i < 2000; ++i) {
        Orders order;
        // Multiplying by 7919 modulo 365 scatters the delivery days across the year so the sort
        // gets unordered input; i = 1 gives day 254 after the first of January.
        order.deliveryDate = QDateTime(QDate(2017, 1, 1).addDays((i * 7919) % 365), QTime(0, 0), QTimeZone::utc());
        orders.append(order);
    }
    timer.restart();
    // Only the sort is inside the timed span; building the 2,000 orders above is not.
    const QList<Orders> sorted = formatter.sortInprogressOrders(orders);
    std::printf("sort of %lld scheduled orders: %.2f ms\n", qlonglong(sorted.size()),
                double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
