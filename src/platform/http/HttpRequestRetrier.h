#pragma once

#include <functional>
#include <optional>

#include "platform/http/HttpError.h"
#include "platform/http/HttpRequest.h"

class HttpSession;

// Installed on an HttpSession: asked about every request that ended in an
// error (a failed status validation included). It must call the completion
// exactly once, now or later, with whether to send the request again and
// after how many seconds. Extra calls are ignored.
class HttpRequestRetrier
{
public:
    using RetryCompletion = std::function<void(bool retry, double delaySeconds)>;

    struct FailedRequest
    {
        HttpRequest request;            // as it was sent (adapted)
        HttpError error;
        std::optional<int> httpStatus;  // absent without an HTTP answer
        int retryCount = 0;             // how often it has been sent again already
    };

    virtual ~HttpRequestRetrier() = default;
    virtual void should(HttpSession &session, const FailedRequest &failed, RetryCompletion completion) = 0;
};
