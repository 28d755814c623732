/*
 * Maps an HTTP status to one of five cases, and each case to a fixed English title and message.
 * typeForHTTPCode picks the case; title and message read it.
 */
#include "core/AppErrorType.h"

AppErrorType AppErrorType::typeForHTTPCode(int code)
{
    // 401 and 403 are tested before the 4xx range so they get their own case. Any code outside
    // 400–599, such as 200 or 302, falls to http400Range, so this never yields http204NoResource.
    if (code == 401)
        return http401Unuathorized;
    if (code == 403)
        return http403Forbidden;
    if (code >= 400 && code <= 499)
        return http400Range;
    if (code >= 500 && code <= 599)
        return http500Range;
    return http400Range;
}

QString AppErrorType::title() const
{
    switch (m_value) {
    case http204NoResource:
        return QStringLiteral("Movrel says");
    case http401Unuathorized:
    case http403Forbidden:
        return QStringLiteral("Unauthorised");
    // Both range cases break out to share the generic text after the switch.
    case http400Range:
    case http500Range:
        break;
    }
    return QStringLiteral("Something is not right");
}

QString AppErrorType::message() const
{
    switch (m_value) {
    case http204NoResource:
        return QStringLiteral("Information is empty");
    case http401Unuathorized:
    case http403Forbidden:
        return QStringLiteral("You need to login agian");
    case http400Range:
    case http500Range:
        break;
    }
    return QStringLiteral("Information you seek, does not exist");
}
