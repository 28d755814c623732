/*
 * Joins base addresses and paths with exactly one slash, and tests whether an address lies under a
 * base.
 */
#include "network/ApiAddress.h"

#include "core/Zuvel_Keys.h"

QString ApiAddress::join(const QString &base, const QString &path)
{
    qsizetype baseEnd = base.size();
    while (baseEnd > 0 && base.at(baseEnd - 1) == u'/')
        --baseEnd;
    qsizetype pathStart = 0;
    while (pathStart < path.size() && path.at(pathStart) == u'/')
        ++pathStart;
    QString address;
    address.reserve(baseEnd + 1 + path.size() - pathStart);
    address.append(QStringView(base).first(baseEnd));
    address.append(u'/');
    address.append(QStringView(path).sliced(pathStart));
    return address;
}

QString ApiAddress::of(const QString &path)
{
    return join(mvApiBaseUrl(), path);
}

bool ApiAddress::isUnder(const QString &base, const QString &address)
{
    return address.startsWith(join(base, QString()));
}
