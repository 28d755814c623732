/*
 * Maps each HttpMethod to the upper-case token the HTTP client takes.
 */
#include "network/HttpMethod.h"

QByteArray toClientMethod(HttpMethod method)
{
    switch (method) {
    case HttpMethod::OPTIONS: return QByteArrayLiteral("OPTIONS");
    case HttpMethod::GET: return QByteArrayLiteral("GET");
    case HttpMethod::HEAD: return QByteArrayLiteral("HEAD");
    case HttpMethod::POST: return QByteArrayLiteral("POST");
    case HttpMethod::PUT: return QByteArrayLiteral("PUT");
    case HttpMethod::PATCH: return QByteArrayLiteral("PATCH");
    case HttpMethod::DELETE: return QByteArrayLiteral("DELETE");
    case HttpMethod::TRACE: return QByteArrayLiteral("TRACE");
    case HttpMethod::CONNECT: return QByteArrayLiteral("CONNECT");
    }
    // Reached only by a value outside the enumerators, such as an integer cast to HttpMethod; it
    // falls back to GET.
    return QByteArrayLiteral("GET");
}
