#include "platform/foundation/DateFormatter.h"

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString systemIcuLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QStringLiteral("en_US_POSIX");
    return system.name();
}

// The system's locale and zone are read once: asking the system zone touches
// the file system every time.
struct Defaults
{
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
    if (*tz == icu::TimeZone::getUnknown()) {
        // A zone ICU does not know by name: use its fixed offset now.
        delete tz;
        const int offset = zone.isValid() ? zone.offsetFromUtc(QDateTime::currentDateTimeUtc()) : 0;
        tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("GMT"));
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

    icu::SimpleDateFormat *formatter()
    {
        if (!format) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale icuLocale(locale.toUtf8().constData());
            auto made = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icuLocale, status);
            if (U_FAILURE(status))
                return nullptr;
            made->setLenient(false);
            made->adoptTimeZone(icuZone(zone));
            format = std::move(made);
        }
        return format.get();
    }
};

DateFormatter::DateFormatter() : d(std::make_unique<Private>())
{
    d->locale = defaultLocale();
    d->zone = defaultTimeZone();
}

DateFormatter::~DateFormatter() = default;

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
        d->format.reset();
    }
    return *this;
}

DateFormatter::DateFormatter(DateFormatter &&other) noexcept = default;
DateFormatter &DateFormatter::operator=(DateFormatter &&other) noexcept = default;

void DateFormatter::setDateFormat(const QString &pattern)
{
    if (pattern == d->pattern)
        return;
    d->pattern = pattern;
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
    d->format.reset();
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
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length())
        return std::nullopt;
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

void DateFormatter::setDefaultLocale(const QString &icuLocaleId)
{
    defaults().locale = icuLocaleId;
    ++defaults().generation;
}

QString DateFormatter::defaultLocale()
{
    Defaults &d = defaults();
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
    if (!d.systemZone)
        d.systemZone = QTimeZone::systemTimeZone();
    return *d.systemZone;
}

quint64 DateFormatter::defaultsGeneration()
{
    return defaults().generation;
}
