/*
 * Maps the app's encoding to the client's: JSON becomes a body, both URL variants a query.
 */
#include "network/ParameterEncoding.h"

HttpRequest::ParameterEncoding toClientEncoding(ParameterEncoding encoding)
{
    return encoding == ParameterEncoding::JSON ? HttpRequest::ParameterEncoding::JsonBody
                                               : HttpRequest::ParameterEncoding::UrlQuery;
}
