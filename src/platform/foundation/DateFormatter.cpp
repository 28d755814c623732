/*
 * Wraps ICU's SimpleDateFormat behind a private record that keeps the pattern, locale and zone as
 * plain Qt values. It builds the ICU formatter, plus a UTC clone of its calendar for whole days,
 * only when a parse or format first needs them. A locale change or a copy assignment discards both
 * ICU objects, while pattern and zone changes go into an existing formatter. Process-wide
 * defaults, seeded once from the system, give a new formatter its locale and zone.
 */
#include "platform/foundation/DateFormatter.h"

#include <QLocale>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    // Both sides hold UTF-16 code units, so the buffer passes with an explicit length and needs no
    // terminator.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString systemIcuLocale()
{
    const QLocale system = QLocale::system();
    // The C locale maps to ICU's "en_US_POSIX"; other locales give their Qt name, for example
    // "en_GB".
    if (system.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return system.name();
}

// The system's locale and zone are read once: asking the system zone touches
// the file system every time.
struct Defaults
{
    // These are set by tests, and when engaged they win over the cached system values below.
    std::optional<QString> locale;
    std::optional<QTimeZone> zone;
    std::optional<QString> systemLocale;
    std::optional<QTimeZone> systemZone;
    quint64 generation = 0;
};

Defaults &defaults()
{
    static Defaults d;
    return d;
}

icu::TimeZone *icuZone(const QTimeZone &zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    icu::TimeZone *tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
    // For a name ICU lacks, createTimeZone returns a copy of the unknown zone rather than null,
    // and this comparison detects that.
    if (*tz == icu::TimeZone::getUnknown()) {
        // A zone ICU does not know by name: use its fixed offset now.
        delete tz;
        const int offset = zone.isValid() ? zone.offsetFromUtc(QDateTime::currentDateTimeUtc()) : 0;
        tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("GMT"));
        // The offset is the one in force at this moment and does not follow later daylight-saving
        // changes; for example, 19800 seconds become 19800000 ms.
        tz->setRawOffset(offset * 1000);
    }
    return tz;
}

} // namespace

struct DateFormatter::Private
{
    QString pattern;
    QString locale;
    QTimeZone zone;
    std::unique_ptr<icu::SimpleDateFormat> format; // made lazily, dropped on change
    // The formatter's calendar in UTC, where every day has its midnight:
    // days are read and written in it. Made lazily, dropped with format.
    std::unique_ptr<icu::Calendar> dayCalendar;

    icu::SimpleDateFormat *formatter()
    {
        if (!format) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale icuLocale(locale.toUtf8().constData());
            auto made = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icuLocale, status);
            // Nothing is cached on failure, so each later call tries again, and meanwhile date()
            // and string() return nothing.
            if (U_FAILURE(status))
                return nullptr;
            // Parsing is strict: a field out of range, such as month 13, fails instead of rolling
            // over.
            made->setLenient(false);
            made->adoptTimeZone(icuZone(zone));
            format = std::move(made);
        }
        return format.get();
    }

    icu::Calendar *utcCalendar()
    {
        if (!dayCalendar) {
            icu::SimpleDateFormat *made = formatter();
            if (!made)
                return nullptr;
            // The clone keeps the locale's kind of calendar; only its zone is replaced by GMT, so
            // setTimeZone never reaches it.
            dayCalendar.reset(made->getCalendar()->clone());
            if (!dayCalendar)
                return nullptr;
            dayCalendar->adoptTimeZone(icu::TimeZone::getGMT()->clone());
        }
        return dayCalendar.get();
    }

    void dropFormat()
    {
        // Both are dropped together because the calendar was cloned from the formatter and carries
        // its locale.
        format.reset();
        dayCalendar.reset();
    }
};

DateFormatter::DateFormatter() : d(std::make_unique<Private>())
{
    d->locale = defaultLocale();
    d->zone = defaultTimeZone();
}

DateFormatter::~DateFormatter() = default;

// Only the settings are copied; the copy builds its own ICU objects on first use.
DateFormatter::DateFormatter(const DateFormatter &other) : d(std::make_unique<Private>())
{
    d->pattern = other.d->pattern;
    d->locale = other.d->locale;
    d->zone = other.d->zone;
}

DateFormatter &DateFormatter::operator=(const DateFormatter &other)
{
    if (this != &other) {
        d->pattern = other.d->pattern;
        d->locale = other.d->locale;
        d->zone = other.d->zone;
        d->dropFormat();
    }
    return *this;
}

// A moved-from formatter holds no Private, so it may only be destroyed or have another formatter
// moved into it.
DateFormatter::DateFormatter(DateFormatter &&other) noexcept = default;
DateFormatter &DateFormatter::operator=(DateFormatter &&other) noexcept = default;

void DateFormatter::setDateFormat(const QString &pattern)
{
    if (pattern == d->pattern)
        return;
    d->pattern = pattern;
    // An existing formatter takes the new pattern in place and keeps its locale, its zone and the
    // day calendar.
    if (d->format)
        d->format->applyPattern(toIcu(pattern));
}

QString DateFormatter::dateFormat() const
{
    return d->pattern;
}

void DateFormatter::setLocale(const QString &icuLocaleId)
{
    if (icuLocaleId == d->locale)
        return;
    d->locale = icuLocaleId;
    // The locale is fixed when the ICU formatter is built, so the formatter has to be rebuilt for
    // a new locale.
    d->dropFormat();
}

QString DateFormatter::locale() const
{
    return d->locale;
}

void DateFormatter::setTimeZone(const QTimeZone &zone)
{
    if (zone == d->zone)
        return;
    d->zone = zone;
    if (d->format)
        d->format->adoptTimeZone(icuZone(zone));
}

QTimeZone DateFormatter::timeZone() const
{
    return d->zone;
}

std::optional<QDateTime> DateFormatter::date(const QString &text) const
{
    icu::SimpleDateFormat *format = d->formatter();
    if (!format || text.isEmpty())
        return std::nullopt;
    const icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    const UDate when = format->parse(input, position);
    // Either an error index or unread characters make the parse fail; for example, with
    // "yyyy-MM-dd", "2027-01-05x" stops at index 10 of 11.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    // An invalid zone became "UTC" in icuZone, so the result carries UTC to match.
    return QDateTime::fromMSecsSinceEpoch(qint64(when), d->zone.isValid() ? d->zone : QTimeZone::utc());
}

QString DateFormatter::string(const QDateTime &date) const
{
    icu::SimpleDateFormat *format = d->formatter();
    if (!format || !date.isValid())
        return {};
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

std::optional<QDate> DateFormatter::day(const QString &text) const
{
    icu::SimpleDateFormat *format = d->formatter();
    icu::Calendar *calendar = d->utcCalendar();
    if (!format || !calendar || text.isEmpty())
        return std::nullopt;
    // What the text leaves out (the time of day) comes from the calendar:
    // cleared, that is midnight.
    calendar->clear();
    const icu::UnicodeString input = toIcu(text);
    icu::ParsePosition position(0);
    // Fields the text sets overwrite the cleared calendar, and in GMT the resulting moment is
    // midnight UTC of the parsed day.
    format->parse(input, *calendar, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const UDate when = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(when), QTimeZone::utc()).date();
}

QString DateFormatter::string(QDate day) const
{
    icu::SimpleDateFormat *format = d->formatter();
    icu::Calendar *calendar = d->utcCalendar();
    if (!format || !calendar || !day.isValid())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // Midnight UTC of the day, read back by the GMT calendar, gives the same day fields whatever
    // the formatter's own zone is.
    calendar->setTime(UDate(QDateTime(day, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()), status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString out;
    icu::FieldPosition field;
    format->format(*calendar, out, field);
    return fromIcu(out);
}

void DateFormatter::setDefaultLocale(const QString &icuLocaleId)
{
    defaults().locale = icuLocaleId;
    ++defaults().generation;
}

QString DateFormatter::defaultLocale()
{
    Defaults &d = defaults();
    // A test override wins; otherwise the system locale is read on the first call and kept for the
    // life of the process.
    if (d.locale)
        return *d.locale;
    if (!d.systemLocale)
        d.systemLocale = systemIcuLocale();
    return *d.systemLocale;
}

void DateFormatter::setDefaultTimeZone(const QTimeZone &zone)
{
    defaults().zone = zone;
    ++defaults().generation;
}

QTimeZone DateFormatter::defaultTimeZone()
{
    Defaults &d = defaults();
    if (d.zone)
        return *d.zone;
    // The value is cached after the first call, so a later change to the system zone is not seen.
    if (!d.systemZone)
        d.systemZone = QTimeZone::systemTimeZone();
    return *d.systemZone;
}

quint64 DateFormatter::defaultsGeneration()
{
    return defaults().generation;
}
