/*
 * A single static country code, copied out on read, overwritten on set.
 */
#include "core/UserCurrentCountryCode.h"

namespace {

QString &code()
{
    static QString value;
    return value;
}

} // namespace

QString userCurrentCountryCode()
{
    return code();
}

void setUserCurrentCountryCode(const QString &value)
{
    code() = value;
}
