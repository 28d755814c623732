#pragma once

#include <QString>

// An error reported by a platform service (the phone platform's NSError).
struct PlatformError
{
    QString domain;
    int code = 0;
    QString message;
};
