#pragma once

// An order list as the server writes it, for the benchmarks: every order has
// a day of its own (one day apart from 2024-01-01 on), every third one is in
// Arabic, and texts carry JSON escapes (quotes, backslashes, line breaks,
// \u escapes) as a serialiser writes them.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace RealisticOrders {

// The "data" object of an order list answer, {"orders": [...]}, as JSON text.
inline QByteArray dataText(int count)
{
    static const char *const latinNames[] = {"Salim Al Harthy", "Maryam Al Balushi", "Caf\\u00e9 \\\"Noor\\\" Trading",
                                            "O'Neil & Sons", "Zuvel Test \\\\ Shop"};
    static const char *const arabicNames[] = {"محمد بن سالم العبري", "مريم البلوشية", "مؤسسة \\\"النور\\\" للتجارة",
                                             "سوق مطرح الكبير"};
    static const char *const arabicStreets[] = {"سكة", "شارع", "طريق"};
    static const char *const statuses[] = {"DSP", "OFD", "RTD", "HLD", "NEW"};

    QByteArray text;
    text.reserve(qsizetype(count) * 720 + 32);
    text += "{\"orders\":[";
    const QDate first(2024, 1, 1);
    for (int i = 0; i < count; ++i) {
        const bool arabic = i % 3 == 2;
        const bool scheduled = i % 4 != 0;
        const QByteArray n = QByteArray::number(i);
        const QByteArray day = first.addDays(i).toString(Qt::ISODate).toLatin1();
        const QByteArray client = arabic ? QByteArray(arabicNames[i % 4]) : QByteArray(latinNames[i % 5]);
        QByteArray address;
        if (arabic) {
            address = QByteArray("مبنى ") + n + "، " + arabicStreets[i % 3] + " " + QByteArray::number(i % 90)
                + "\\nالخوض، مسقط";
        } else {
            address = QByteArray("Building ") + n + ", \\\"Al Noor\\\" Tower\\nWay " + QByteArray::number(i % 90)
                + " \\\\ Al Khuwair, Muscat \\u2013 Oman";
        }
        if (i)
            text += ',';
        text += "{\"tracking_number\":\"ZV" + QByteArray::number(4000000 + i) + "\""
            + ",\"so_number\":\"SO-" + n + "\""
            + ",\"live_status\":\"" + (arabic ? QByteArray("في الطريق") : QByteArray("Out for delivery")) + "\""
            + ",\"delivery_driver_name\":\"" + (arabic ? QByteArray("سائق ") : QByteArray("Driver ")) + QByteArray::number(i % 50) + "\""
            + ",\"status_name\":\"Dispatched\""
            + ",\"client_id\":\"C" + QByteArray::number(i % 200) + "\""
            + ",\"client_name\":\"" + client + "\""
            + ",\"business_type\":\"B2C\""
            + ",\"order_type\":\"delivery\""
            + ",\"delivery_scheduledate\":\"" + day + "\""
            + ",\"delivery_lat\":\"23.5" + QByteArray::number(100000 + i) + "\""
            + ",\"delivery_lng\":\"58.3" + QByteArray::number(200000 + i) + "\""
            + ",\"delivery_address_line\":\"" + address + "\""
            + ",\"status_code\":\"" + statuses[i % 5] + "\""
            + ",\"delivery_isscheduled\":" + (scheduled ? "true" : "false")
            + ",\"delivery_timeslot\":\"" + (i % 2 ? "09:00:00-13:00:00" : "14:00:00-18:00:00") + "\""
            + ",\"live_status_code\":\"" + (i % 17 ? "" : "HLD") + "\""
            + ",\"is_schedulable\":" + (i % 2 == 0 ? "true" : "false") + "}";
    }
    text += "]}";
    return text;
}

// The whole answer, in the server's {"status", "data"} envelope.
inline QByteArray answerText(int count)
{
    return "{\"status\":\"success\",\"data\":" + dataText(count) + "}";
}

} // namespace RealisticOrders
