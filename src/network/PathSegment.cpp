#include "network/PathSegment.h"

#include <QUrl>

bool PathSegment::isUsable(const QString &value)
{
    QString text = value;
    // Each round undoes one layer of escaping; a layer that changes nothing
    // is the last.
    for (int round = 0; round < 8; ++round) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || trimmed == u"." || trimmed == u"..")
            return false;
        const QString decoded = QUrl::fromPercentEncoding(text.toUtf8());
        if (decoded == text)
            return true;
        text = decoded;
    }
    return false;  // escaped deeper than any real value would be
}

QString PathSegment::encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
