#pragma once

#include <QString>

#include <memory>

// The failure value every API callback receives next to its optional answer.
// Shared by reference: the callback, the screen and any closure may hold the
// same object (AppErrorPtr) and see each other's changes.
class AppError
{
public:
    AppError(int pCode, const QString &pMessage) : m_code(pCode), m_msg(pMessage) {}
    explicit AppError(const QString &pMessage) : m_msg(pMessage) {}

    [[nodiscard]] static std::shared_ptr<AppError> make(int pCode, const QString &pMessage)
    {
        return std::make_shared<AppError>(pCode, pMessage);
    }

    [[nodiscard]] int code() const { return m_code; }
    void setCode(int code) { m_code = code; }
    [[nodiscard]] QString msg() const { return m_msg; }
    void setMsg(const QString &msg) { m_msg = msg; }
    // No answer came: no network, the server unreachable, the request timed
    // out or the connection dropped. A server's refusal is never one.
    [[nodiscard]] bool isTransportFailure() const { return m_transportFailure; }
    void setTransportFailure(bool transportFailure) { m_transportFailure = transportFailure; }
    // The server said "success" under a 2xx status and sent no data object:
    // the call succeeded with nothing to tell ("No Data"). Set only by the
    // request execution; a refusal is never one, whatever its text.
    [[nodiscard]] bool isSuccessWithoutData() const { return m_successWithoutData; }
    void setSuccessWithoutData(bool successWithoutData) { m_successWithoutData = successWithoutData; }
    // The server refused the request in its own words (an error envelope
    // with its text) under a status that answers the request: 2xx, or 4xx
    // but 408 and 429. Under any other (a 5xx, a 408 or 429 that asks to
    // try again later) its words tell a failure, not its answer. Set only
    // by the request execution.
    [[nodiscard]] bool isRefusal() const { return m_refusal; }
    void setRefusal(bool refusal) { m_refusal = refusal; }
    // A change that went out and got no whole answer: the server may have
    // saved it, and the message says so. Set only by the request execution.
    [[nodiscard]] bool mayHaveBeenSaved() const { return m_mayHaveBeenSaved; }
    void setMayHaveBeenSaved(bool mayHaveBeenSaved) { m_mayHaveBeenSaved = mayHaveBeenSaved; }

private:
    int m_code = 0;
    QString m_msg;
    bool m_transportFailure = false;
    bool m_successWithoutData = false;
    bool m_refusal = false;
    bool m_mayHaveBeenSaved = false;
};

using AppErrorPtr = std::shared_ptr<AppError>;
