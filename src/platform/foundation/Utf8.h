#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace Utf8 {

// Appends the UTF-8 of code point c; a surrogate's, which UTF-8 has not, as
// the three bytes it would give it, were it a character.
inline void append(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
        return;
    }
    char bytes[4];
    qsizetype size = 0;
    if (c < 0x800) {
        bytes[size++] = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        bytes[size++] = char(0xE0 | (c >> 12));
        bytes[size++] = char(0x80 | ((c >> 6) & 0x3F));
    } else {
        bytes[size++] = char(0xF0 | (c >> 18));
        bytes[size++] = char(0x80 | ((c >> 12) & 0x3F));
        bytes[size++] = char(0x80 | ((c >> 6) & 0x3F));
    }
    bytes[size++] = char(0x80 | (c & 0x3F));
    out.append(bytes, size);
}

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

// The text of UTF-8 bytes that may hold surrogates on their own, each as the
// three bytes UTF-8 would give its code point; a pair is one character.
inline QString textWithSurrogates(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        char32_t c = *p++;
        if (c >= 0xF0 && end - p >= 3) {
            c = (c & 0x07) << 18 | (p[0] & 0x3F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            p += 3;
        } else if (c >= 0xE0 && end - p >= 2) {
            c = (c & 0x0F) << 12 | (p[0] & 0x3F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (c >= 0xC0 && end - p >= 1) {
            c = (c & 0x1F) << 6 | (p[0] & 0x3F);
            p += 1;
        }
        if (c >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(c)));
            text.append(QChar(QChar::lowSurrogate(c)));
        } else {
            text.append(QChar(char16_t(c)));
        }
    }
    return text;
}

// The UTF-8 of a text, a surrogate on its own as the three bytes of its code
// point: the bytes textWithSurrogates() reads back. A text without such a
// surrogate has the bytes QString::toUtf8() gives it, which writes "?" for one.
inline QByteArray bytesWithSurrogates(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i < size; ++i) {
        if (!QChar::isSurrogate(units[i]))
            continue;
        if (!QChar::isHighSurrogate(units[i]) || i + 1 == size || !QChar::isLowSurrogate(units[i + 1]))
            break;
        ++i; // a pair: one character
    }
    if (i == size)
        return text.toUtf8();
    QByteArray bytes = text.first(i).toUtf8();
    bytes.reserve(bytes.size() + (size - i) * 3);
    for (; i < size; ++i) {
        char32_t c = units[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
        append(bytes, c);
    }
    return bytes;
}

} // namespace Utf8
