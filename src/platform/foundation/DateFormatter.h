#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

// A date formatter on ICU's SimpleDateFormat with Unicode patterns
// ("dd MMM yyyy", "hh:mm a", "yyyy-MM-dd'T'HH:mm:ssZ"). Parsing is strict:
// not lenient, and the whole text must be consumed.
//
// New formatters take the process defaults ("device" locale and time zone),
// which tests pin with setDefaultLocale()/setDefaultTimeZone(). The system's
// locale and zone are read once per process. One formatter is used by one
// thread at a time; the defaults belong to the main thread.
class DateFormatter
{
public:
    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter &other);
    DateFormatter &operator=(const DateFormatter &other);
    DateFormatter(DateFormatter &&other) noexcept;
    DateFormatter &operator=(DateFormatter &&other) noexcept;

    void setDateFormat(const QString &pattern);
    [[nodiscard]] QString dateFormat() const;
    void setLocale(const QString &icuLocaleId);
    [[nodiscard]] QString locale() const;
    void setTimeZone(const QTimeZone &zone);
    [[nodiscard]] QTimeZone timeZone() const;

    // The point in time the whole text denotes; nullopt when it does not parse.
    [[nodiscard]] std::optional<QDateTime> date(const QString &text) const;
    // The date written with the pattern, locale and time zone; "" for an invalid date.
    [[nodiscard]] QString string(const QDateTime &date) const;

    // A day of the calendar, for date-only patterns ("dd MMMM yyyy"): read
    // and written in no time zone, so a day whose midnight the formatter's
    // zone skips is still that day. The locale's calendar applies as above.
    [[nodiscard]] std::optional<QDate> day(const QString &text) const;
    [[nodiscard]] QString string(QDate day) const;

    static void setDefaultLocale(const QString &icuLocaleId);
    [[nodiscard]] static QString defaultLocale();
    static void setDefaultTimeZone(const QTimeZone &zone);
    [[nodiscard]] static QTimeZone defaultTimeZone();
    // Changes whenever a default is set, so holders of a long-lived formatter
    // know when to take the defaults again.
    [[nodiscard]] static quint64 defaultsGeneration();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
