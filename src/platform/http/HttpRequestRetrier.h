#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"

class HttpSession;

// The answer to one retry question: call it once, now or later, from any
// thread, with whether to send the request again and after how many seconds;
// or end the request with another error (failWith), as if no HTTP answer had
// come. Only the first call counts. Whatever is decided happens later on the
// session's thread, never inside the call.
class RetryCompletion
{
public:
    using Decide = std::function<void(bool retry, double delaySeconds, std::optional<HttpError> replacement)>;
    explicit RetryCompletion(Decide decide);

    void operator()(bool retry, double delaySeconds) const;
    void failWith(const HttpError &error) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Installed on an HttpSession: asked about every request that ended in an
// error (a failed status validation included). It must call the completion
// exactly once.
class HttpRequestRetrier
{
public:
    using RetryCompletion = ::RetryCompletion;

    struct FailedRequest
    {
        HttpRequest request;            // as it was sent (adapted)
        HttpError error;
        std::optional<int> httpStatus;  // absent without a status line; there also when the answer was cut after it
        int retryCount = 0;             // how often it has been sent again already
    };

    virtual ~HttpRequestRetrier() = default;
    virtual void should(HttpSession &session, const FailedRequest &failed, RetryCompletion completion) = 0;
};
