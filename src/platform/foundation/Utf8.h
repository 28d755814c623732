#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <cstring>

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

// The text of bytes as bytesWithSurrogates() gives them: as wholeText()
// reads them, but for the three bytes of a surrogate's code point (ED A0..BF
// 80..BF), which are that one UTF-16 unit. Bytes without them read as
// wholeText() reads them, whatever else they hold.
inline QString textWithSurrogates(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *read = begin; // up to here, in text
    QString text;
    for (const char *p = begin; end - p >= 3;) {
        p = static_cast<const char *>(std::memchr(p, 0xED, size_t(end - p)));
        if (!p || end - p < 3)
            break;
        const auto second = static_cast<unsigned char>(p[1]);
        const auto third = static_cast<unsigned char>(p[2]);
        if ((second & 0xE0) != 0xA0 || (third & 0xC0) != 0x80) {
            ++p;
            continue;
        }
        if (read == begin)
            text.reserve(bytes.size());
        text += wholeText(QByteArrayView(read, p));
        text += QChar(char16_t(0xD000 | (second & 0x3F) << 6 | (third & 0x3F)));
        p += 3;
        read = p;
    }
    if (read == begin)
        return wholeText(bytes);
    text += wholeText(QByteArrayView(read, end));
    return text;
}

// The UTF-8 of a text, a surrogate on its own as the three bytes of its code
// point: the bytes textWithSurrogates() reads back. A text without such a
// surrogate has the bytes QString::toUtf8() gives it, which writes "?" for one.
inline QByteArray bytesWithSurrogates(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    // Most texts hold no surrogate at all: looked for four units at a time
    // (a surrogate's top five bits are 11011, and only its lane of these
    // becomes 0).
    qsizetype i = 0;
    for (; size - i >= 4; i += 4) {
        quint64 four = 0;
        std::memcpy(&four, units + i, sizeof four);
        const quint64 lanes = (four & 0xF800F800F800F800ULL) ^ 0xD800D800D800D800ULL;
        if ((lanes - 0x0001000100010001ULL) & ~lanes & 0x8000800080008000ULL)
            break;
    }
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
