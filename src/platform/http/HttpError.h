#pragma once

// Why a request of an HttpSession failed: what kind of failure, and its code.
// It carries no words for a person: the app words each fault() itself
// (NetworkRequestConstants::FailureMSG), so neither Qt's texts nor ours
// reach the screen. Transport codes follow the usual URL-loading numbers so
// callers can tell a time-out from a refused connection.
struct HttpError
{
    enum class Kind {
        Transport,            // no HTTP answer: refused, dropped, unreachable, timed out, cancelled
        InvalidUrl,           // the address could not be used at all; nothing was sent
        StatusValidation,     // an answer whose status lies outside 200-299
        JsonSerialization,    // a body that is not JSON
        BadResponse,          // an answer that cannot be followed or read: redirected too often, or
                              // where a redirect may not go (to a less safe scheme, to another
                              // origin with the credentials, with a body that cannot be sent
                              // again), or not HTTP at all
    };

    // What went wrong, as a person is told it.
    enum class Fault {
        Network,   // no answer: no connection, host not found, refused, dropped
        TimedOut,  // no whole answer in time
        Server,    // an answer that cannot be used
        Other,     // neither: cancelled, or an address that cannot be used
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
    static constexpr int TooManyRedirects = -1007;
    static constexpr int NotConnectedToInternet = -1009;
    static constexpr int BadServerResponse = -1011;
    static constexpr int SecureConnectionFailed = -1200;
    static constexpr int JsonReadCorrupt = 3840;

    Kind kind = Kind::Transport;
    int code = Unknown;
    // The request had gone out whole (or some of an answer had come) when
    // it failed: the server may have acted on it, whatever came back. False
    // for a failure before it was written (refused, host not found, a
    // connection that never opened) and for one whose send was answered.
    bool requestSent = false;

    [[nodiscard]] Fault fault() const
    {
        switch (kind) {
        case Kind::Transport:
            if (code == TimedOut)
                return Fault::TimedOut;
            return code == Cancelled ? Fault::Other : Fault::Network;
        case Kind::InvalidUrl:
            return Fault::Other;
        case Kind::StatusValidation:
        case Kind::JsonSerialization:
        case Kind::BadResponse:
            break;
        }
        return Fault::Server;
    }
};
