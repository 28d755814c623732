#pragma once

#include "core/Orders.h"
#include "kit/AppDateFomatters.h"
#include "platform/foundation/DateFormatter.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The shared date formatter. Texts from the server are read with a fixed
// Gregorian POSIX locale, so the device's language or calendar cannot make
// them fail; texts for the screens are written in the device's locale. Both
// use the device's time zone, and take the defaults again when they change.
// A text of a date-only pattern is a day of the calendar: it is read and
// written without a time zone, so a day whose midnight the device's zone
// skips is still that day. Main thread only.
class AppDateTimeFormatter
{
public:
    static AppDateTimeFormatter &shared();

    // The date rewritten from formatIn to formatOut, or "".
    [[nodiscard]] QString formatDate(const QString &dateString, AppDateFomatters formatIn,
                                     AppDateFomatters formatOut);
    // Read with formatIn, else with alternateFormatIn; "" when neither fits.
    [[nodiscard]] QString formatDateTime(const QString &dateString, AppDateFomatters formatIn,
                                         AppDateFomatters alternateFormatIn, AppDateFomatters formatOut);
    [[nodiscard]] QString string(const QDateTime &forDate, AppDateFomatters inFormate);
    // The day written with a pattern (its time of day, if any, is midnight).
    [[nodiscard]] QString string(QDate forDay, AppDateFomatters inFormate);
    // The parsed instant, or the current one when the text does not parse.
    // A date-only text gives the first moment of its day in the device's zone.
    [[nodiscard]] QDateTime dateFromString(const QString &dateString, AppDateFomatters formateIn);
    // The day a text of a date-only pattern names; nullopt when it does not
    // read. The server's "yyyy-MM-dd" may leave out leading zeros.
    [[nodiscard]] std::optional<QDate> dayFromString(const QString &dateString, AppDateFomatters formateIn);
    // The same records, earliest deliveryDate first.
    [[nodiscard]] QList<Orders> sortInprogressOrders(const QList<Orders> &orders);

    [[nodiscard]] const DateFormatter &dateFormatter() const { return m_displayFormatter; }

private:
    AppDateTimeFormatter();
    Q_DISABLE_COPY_MOVE(AppDateTimeFormatter)

    void takeDefaults();
    std::optional<QDateTime> parse(const QString &text, AppDateFomatters format);
    // The text rewritten, or nullopt when it does not read with formatIn.
    std::optional<QString> rewrite(const QString &text, AppDateFomatters formatIn, AppDateFomatters formatOut);

    DateFormatter m_serverFormatter;
    DateFormatter m_displayFormatter;
    quint64 m_defaultsGeneration = 0;
};

// A date text together with its pattern, parsed once.
struct AppDate
{
    AppDate(AppDateFomatters formateString, const QString &dateStr);

    [[nodiscard]] QString stringForDateToFormate(AppDateFomatters outFormate) const;

    AppDateFomatters inputFormateString;
    QString dateString;
    QDateTime date;
    // The day a date-only text names, written out as that day.
    std::optional<QDate> day;
};
