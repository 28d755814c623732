#pragma once

#include <QByteArray>

// The HTTP method of an endpoint; the token on the wire is the case name.
enum class HttpMethod { OPTIONS, GET, HEAD, POST, PUT, PATCH, DELETE, TRACE, CONNECT };

// The HTTP client's method of the same name.
[[nodiscard]] QByteArray toClientMethod(HttpMethod method);
