#include "network/CancelOrderAnswer.h"

#include "core/CancelOrder.h"
#include "network/ApiAnswer.h"

CancelOrderAnswer::CancelOrderAnswer(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    const ApiAnswer answer(data, error);
    if (answer.isSuccessWithoutData())
        return;
    m_isError = answer.isFailure();
    m_message = m_isError ? answer.message() : answer.map<CancelOrder::Response>().message.value_or(QString());
}
