#pragma once

#include "core/AppError.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the receiver is told after a cancel request, the same on every screen
// that cancels: a failure shows its message (ApiAnswer's rule); a success
// shows the server's "message", and a success envelope without "data", or
// data without a "message", is a success with nothing to tell (the order is
// cancelled all the same). A success forgets the reason kept for the order
// (CancelOrderReasons); a failure leaves it for the next try.
class CancelOrderAnswer
{
public:
    CancelOrderAnswer(const QString &trackingNumber, const std::optional<QJsonObject> &data, const AppErrorPtr &error);

    [[nodiscard]] bool isError() const { return m_isError; }
    // A failure that may not be one: the cancel went out and its answer was
    // lost (ApiAnswer::mayHaveBeenSaved). The order may be cancelled.
    [[nodiscard]] bool mayHaveBeenSaved() const { return m_mayHaveBeenSaved; }
    // The failure's text, or the server's confirmation (may be empty).
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    bool m_isError = false;
    bool m_mayHaveBeenSaved = false;
    QString m_message;
};
