#pragma once

// Puts the test's "device" in a time zone for as long as it lives: the zone
// the app's dates follow and the process's TZ, both given back afterwards.

#include "platform/foundation/DateFormatter.h"

#include <QByteArray>
#include <QTimeZone>

#include <ctime>

class DeviceZone
{
public:
    explicit DeviceZone(const QByteArray &ianaId)
        : m_zone(DateFormatter::defaultTimeZone())
        , m_hadTz(qEnvironmentVariableIsSet("TZ"))
        , m_tz(qgetenv("TZ"))
    {
        qputenv("TZ", ianaId);
        tzset();
        DateFormatter::setDefaultTimeZone(QTimeZone(ianaId));
    }

    ~DeviceZone()
    {
        if (m_hadTz)
            qputenv("TZ", m_tz);
        else
            qunsetenv("TZ");
        tzset();
        DateFormatter::setDefaultTimeZone(m_zone);
    }

    Q_DISABLE_COPY_MOVE(DeviceZone)

    // The zones whose clocks jump from 23:59:59 to 01:00 on a day the tests
    // use, and that day: the day has no midnight there.
    struct SkippedMidnight
    {
        const char *zone;
        const char *day;
    };
    static constexpr SkippedMidnight skippedMidnights[] = {
        {"America/Santiago", "2026-09-06"},
        {"Asia/Beirut", "2027-03-28"},
        {"America/Havana", "2027-03-14"},
    };

private:
    QTimeZone m_zone;
    bool m_hadTz;
    QByteArray m_tz;
};
