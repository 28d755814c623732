#include "core/UserCurrentCountryCode.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex &codeMutex()
{
    static QMutex mutex;
    return mutex;
}

QString &code()
{
    static QString value;
    return value;
}

} // namespace

QString userCurrentCountryCode()
{
    QMutexLocker lock(&codeMutex());
    return code();
}

void setUserCurrentCountryCode(const QString &value)
{
    QMutexLocker lock(&codeMutex());
    code() = value;
}
