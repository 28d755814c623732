#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The 23 status codes the server reports for an order and its tracking
// entries, each with the display name the receiver sees. Codes outside the
// list have no OrderState.
class OrderState
{
public:
    enum Value {
        picked, received, shelved, returnedToWarehouse, dispatched, delivered, returnToClient, created,
        aborted, notDelivered, readyToDispatch, bagged, requested, returned, notPicked, confirmed,
        cancelled, live, missing, returnToSender, onHold, suspended, lost,
    };

    constexpr OrderState(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exact, case-sensitive match on the code; nullopt for any other text.
    [[nodiscard]] static std::optional<OrderState> fromRawValue(QStringView rawValue);
    [[nodiscard]] QString rawValue() const;
    // The localised display name, or "" for the cases without one.
    [[nodiscard]] QString statusName() const;
    // statusName(), or inStatusName unchanged when that is empty.
    [[nodiscard]] QString getStatusName(const QString &inStatusName) const;

    [[nodiscard]] static const QList<OrderState> &allCases();

private:
    Value m_value;
};

inline size_t qHash(OrderState state, size_t seed = 0)
{
    return qHash(int(OrderState::Value(state)), seed);
}
