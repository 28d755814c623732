/*
 * Backs OrderState with one table whose row order matches the Value enum, so a case's integer
 * value indexes its code and localisation key directly. Lookups from text scan the table row by
 * row, and names are localised afresh on each call.
 */
#include "core/OrderState.h"

#include "platform/foundation/Bundle.h"

#include <array>

namespace {

struct Row
{
    const char16_t *code;
    const char *name; // localisation key, nullptr for no name
};

// Rows must stay in the enum's order: inserting or moving one shifts cases onto the wrong codes. A
// nullptr name makes statusName return "".
constexpr std::array<Row, 23> kRows = {{
    {u"PKD", "Picked from Sender"},
    {u"REC", "Received in Warehouse"},
    {u"SLV", "Shelved in Warehouse"},
    {u"RTW", nullptr},
    {u"DSP", "Dispatched"},
    {u"DLV", "Delivered"},
    {u"RTC", "Cancelled"},
    {u"CRE", "Pending Pickup"},
    {u"ABT", "Cancelled"},
    {u"NDLV", "Not Delivered"},
    {u"RTD", "Ready to Dispatch"},
    {u"BAG", "In Transit"},
    {u"RQST", nullptr},
    {u"RETD", "Cancelled"},
    {u"NPKD", nullptr},
    {u"CNF", nullptr},
    {u"CXL", "Cancelled"},
    {u"LIV", nullptr},
    {u"MSG", "On Hold"},
    {u"RTS", nullptr},
    {u"HLD", "On Hold"},
    {u"SUS", "On Hold"},
    {u"LST", "Lost"},
}};

} // namespace

std::optional<OrderState> OrderState::fromRawValue(QStringView rawValue)
{
    for (size_t i = 0; i < kRows.size(); ++i) {
        // For example, "DLV" matches row 5 and gives delivered, while "dlv" matches no row and
        // gives nullopt.
        if (rawValue == QStringView(kRows[i].code))
            return OrderState(Value(i));
    }
    return std::nullopt;
}

QString OrderState::rawValue() const
{
    return QString::fromUtf16(kRows[size_t(m_value)].code);
}

QString OrderState::statusName() const
{
    const char *key = kRows[size_t(m_value)].name;
    return key ? localized(QString::fromLatin1(key)) : QString();
}

QString OrderState::getStatusName(const QString &inStatusName) const
{
    const QString name = statusName();
    return name.isEmpty() ? inStatusName : name;
}

const QList<OrderState> &OrderState::allCases()
{
    // Built once from the table, so it holds every case in table order.
    static const QList<OrderState> all = [] {
        QList<OrderState> list;
        for (size_t i = 0; i < kRows.size(); ++i)
            list.append(OrderState(Value(i)));
        return list;
    }();
    return all;
}
