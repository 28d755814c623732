#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace Utf8 {

// The text of UTF-8 bytes, every character of it: QString::fromUtf8 drops a
// byte order mark that starts them.
inline QString wholeText(QByteArrayView utf8)
{
    if (utf8.startsWith("\xef\xbb\xbf")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder(utf8);
    }
    return QString::fromUtf8(utf8);
}

} // namespace Utf8
