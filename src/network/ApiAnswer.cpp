/*
 * Reduces a request callback's data and error to one answer, applying the header's three rules in
 * order.
 */
#include "network/ApiAnswer.h"

#include "network/NetworkRequestConstants.h"

ApiAnswer::ApiAnswer(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
    : ApiAnswer(data ? std::optional<JsonData>(JsonData(*data)) : std::nullopt, error)
{
}

ApiAnswer::ApiAnswer(const std::optional<JsonData> &data, const AppErrorPtr &error)
{
    // An error whose text is empty is ignored, and the data then decides.
    if (error && !error->msg().isEmpty()) {
        m_message = error->msg();
        m_errorCode = error->code();
        m_transportFailure = error->isTransportFailure();
        // The success-without-data and refusal flags hold only when no data came with the error.
        m_successWithoutData = error->isSuccessWithoutData() && !data;
        m_refusal = error->isRefusal() && !data;
        m_mayHaveBeenSaved = error->mayHaveBeenSaved();
    } else if (data) {
        m_data = data;
    } else {
        m_message = NetworkRequestConstants().WrongMSG();
    }
}
