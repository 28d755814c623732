#pragma once

#include "core/Orders.h"
#include "kit/AppDateFomatters.h"
#include "platform/foundation/DateFormatter.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The shared date formatter. Texts from the server are read with a fixed
// Gregorian POSIX locale, so the device's language or calendar cannot make
// them fail; texts for the screens are written in the device's locale. Both
// use the device's time zone. Main thread only.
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
    // The parsed instant, or the current one when the text does not parse.
    [[nodiscard]] QDateTime dateFromString(const QString &dateString, AppDateFomatters formateIn);
    // The same records, earliest deliveryDate first.
    [[nodiscard]] QList<Orders> sortInprogressOrders(const QList<Orders> &orders);

    [[nodiscard]] const DateFormatter &dateFormatter() const { return m_displayFormatter; }

private:
    AppDateTimeFormatter();
    Q_DISABLE_COPY_MOVE(AppDateTimeFormatter)

    std::optional<QDateTime> parse(const QString &text, AppDateFomatters format);

    DateFormatter m_serverFormatter;
    DateFormatter m_displayFormatter;
};

// A date text together with its pattern, parsed once.
struct AppDate
{
    AppDate(AppDateFomatters formateString, const QString &dateStr);

    [[nodiscard]] QString stringForDateToFormate(AppDateFomatters outFormate) const;

    AppDateFomatters inputFormateString;
    QString dateString;
    QDateTime date;
};
