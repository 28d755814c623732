#pragma once

#include "core/AppError.h"
#include "platform/foundation/JsonMapper.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The rule every scene applies to a request's callback (data, error), in
// this order:
//  1. an error with a text is a failure with that text: the server's own, or
//     "No Data" for a success envelope without a data object (a success
//     only under a 2xx status: isSuccessWithoutData);
//  2. else a data object is the answer, mapped straight into its model;
//  3. else the failure carries NetworkRequestConstants::WrongMSG.
//
//   const ApiAnswer answer(data, error);
//   if (answer.isFailure()) {
//       m_output->presentFailure(answer.message());
//       return;
//   }
//   const auto response = answer.map<SignUp::Response>();
class ApiAnswer
{
public:
    ApiAnswer(const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    // The same rule for an answer read from its text (ApiDataCallback).
    ApiAnswer(const std::optional<JsonData> &data, const AppErrorPtr &error);
    ApiAnswer(std::nullopt_t, const AppErrorPtr &error) : ApiAnswer(std::optional<JsonData>(), error) {}

    [[nodiscard]] bool isFailure() const { return !m_data; }
    // What to show for a failure (rules 1 and 3); empty on success.
    [[nodiscard]] const QString &message() const { return m_message; }
    // The error's code when its text is the message (rule 1).
    [[nodiscard]] std::optional<int> errorCode() const { return m_errorCode; }
    // Rule 1 with "No Data" where the server said success under a 2xx
    // status and sent nothing; a refusal with that text is no success.
    [[nodiscard]] bool isSuccessWithoutData() const { return m_successWithoutData; }
    // Rule 1 for a request that got no answer at all (no network, server
    // unreachable, timed out): "no connection" rather than a refusal.
    [[nodiscard]] bool isTransportFailure() const { return m_transportFailure; }
    // Rule 1 for the server's own refusal of the request (AppError::isRefusal):
    // its answer, as against a failure it or the network had.
    [[nodiscard]] bool isRefusal() const { return m_refusal; }
    // Rule 1 for a change that went out and got no whole answer
    // (AppError::mayHaveBeenSaved): the server may have saved it, as the
    // message says; what shows it (a list) is asked for again.
    [[nodiscard]] bool mayHaveBeenSaved() const { return m_mayHaveBeenSaved; }

    // The data object (rule 2); empty for a failure.
    [[nodiscard]] QJsonObject data() const { return m_data ? m_data->toObject() : QJsonObject(); }
    // The same, as it was read (from the answer's text where it was read so).
    [[nodiscard]] JsonData jsonData() const { return m_data.value_or(JsonData()); }
    // The data object mapped into Model; a model of defaults for a failure.
    template<JsonMappable Model>
    [[nodiscard]] Model map() const
    {
        return jsonData().map<Model>();
    }

private:
    std::optional<JsonData> m_data;
    QString m_message;
    std::optional<int> m_errorCode;
    bool m_transportFailure = false;
    bool m_successWithoutData = false;
    bool m_refusal = false;
    bool m_mayHaveBeenSaved = false;
};
