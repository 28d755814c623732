#pragma once

#include "platform/http/HttpRequest.h"

// How an endpoint's parameters travel. URL and URLEncodedInURL are the same
// query encoding; JSON writes one object as the body (none when absent).
enum class ParameterEncoding { URL, URLEncodedInURL, JSON };

[[nodiscard]] HttpRequest::ParameterEncoding toClientEncoding(ParameterEncoding encoding);
