#pragma once

#include <QString>

// Why a request of an HttpSession failed. Transport codes follow the usual
// URL-loading numbers so callers can tell a time-out from a refused connection.
struct HttpError
{
    enum class Kind {
        Transport,            // no HTTP answer: refused, dropped, timed out, cancelled
        InvalidUrl,           // the address could not be used at all
        StatusValidation,     // an answer whose status lies outside 200-299
        JsonSerialization,    // a body that is not JSON
    };

    // Transport and serialisation codes.
    static constexpr int Unknown = -1;
    static constexpr int Cancelled = -999;
    static constexpr int BadUrl = -1000;
    static constexpr int TimedOut = -1001;
    static constexpr int UnsupportedUrl = -1002;
    static constexpr int CannotFindHost = -1003;
    static constexpr int CannotConnectToHost = -1004;
    static constexpr int NetworkConnectionLost = -1005;
    static constexpr int BadServerResponse = -1011;
    static constexpr int SecureConnectionFailed = -1200;
    static constexpr int JsonReadCorrupt = 3840;

    Kind kind = Kind::Transport;
    int code = Unknown;
    QString localizedDescription;
};
