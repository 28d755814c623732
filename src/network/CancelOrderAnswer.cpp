/*
 * Sorts one cancel answer into failure or not through ApiAnswer, keeps its message, and forgets
 * the order's kept reason on success.
 */
#include "network/CancelOrderAnswer.h"

#include "core/CancelOrder.h"
#include "core/CancelOrderReasons.h"
#include "network/ApiAnswer.h"

CancelOrderAnswer::CancelOrderAnswer(const QString &trackingNumber, const std::optional<QJsonObject> &data,
                                     const AppErrorPtr &error)
{
    const ApiAnswer answer(data, error);
    // A success without data is no error: the reason is forgotten and the message stays empty.
    m_isError = answer.isFailure() && !answer.isSuccessWithoutData();
    if (m_isError) {
        m_message = answer.message();
        m_mayHaveBeenSaved = answer.mayHaveBeenSaved();
        return;
    }
    CancelOrderReasons::forget(trackingNumber);
    if (!answer.isFailure())
        m_message = answer.map<CancelOrder::Response>().message.value_or(QString());
}
