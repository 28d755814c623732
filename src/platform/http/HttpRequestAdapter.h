#pragma once

#include "platform/http/HttpRequest.h"

// Installed on an HttpSession: sees every request right before it is sent,
// and again before each re-send, and returns the request to send.
class HttpRequestAdapter
{
public:
    virtual ~HttpRequestAdapter() = default;
    [[nodiscard]] virtual HttpRequest adapt(const HttpRequest &request) = 0;
};
