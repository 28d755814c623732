/*
 * String helpers for checking and displaying text, working on Unicode. Lengths, indexing and
 * reversal go by grapheme clusters through QTextBoundaryFinder, and character classes go by the
 * category of each UCS-4 scalar. The Base64 and URL parsers return nullopt for any input they
 * reject.
 */
#include "kit/StringHelpers.h"

#include "platform/foundation/Bundle.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace {

// Marks count as letters, so a lone combining accent makes text non-numeric.
bool isLetterScalar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

bool isDecimalDigitScalar(char32_t c)
{
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// Number_Other (such as superscript two) and letter numbers pass here, but hasNumbers() does not
// count them as decimal digits.
bool isAlphanumericScalar(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return isLetterScalar(c);
    }
}

bool isWhitespaceOrNewline(char32_t c)
{
    // Tab, line feed, vertical tab, form feed, carriage return and next line are control
    // characters rather than separators, so they are listed by code.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace StringHelpers {

QString localized(const QString &key)
{
    if (key.isEmpty())
        return QString();
    return ::localized(key);
}

QStringList charactersArray(const QString &text)
{
    QStringList characters;
    if (text.isEmpty())
        return characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Each boundary ends one cluster: "e" followed by a combining acute gives one element, not
    // two.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

int length(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Gives the same count as charactersArray(text).size() without building the list.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Any match within text counts, because the pattern is not anchored; an invalid pattern gives
// false.
bool matches(const QString &text, const QString &pattern)
{
    // Character classes such as \d and \w cover all of Unicode, as in ICU.
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return false;
    return expression.match(text).hasMatch();
}

bool isEmail(const QString &text)
{
    return matches(text, QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}"));
}

bool hasLetters(const QString &text)
{
    const auto scalars = text.toUcs4();
    return std::any_of(scalars.cbegin(), scalars.cend(), [](uint c) { return isLetterScalar(c); });
}

bool hasNumbers(const QString &text)
{
    const auto scalars = text.toUcs4();
    return std::any_of(scalars.cbegin(), scalars.cend(), [](uint c) { return isDecimalDigitScalar(c); });
}

bool isNumeric(const QString &text)
{
    // Needs digits and no letter: "12-34" and Arabic-Indic digits count as numeric, while "12a"
    // and "--" do not.
    return hasNumbers(text) && !hasLetters(text);
}

bool isAlphabetic(const QString &text)
{
    return hasLetters(text) && !hasNumbers(text);
}

bool isAlphaNumeric(const QString &text)
{
    const auto scalars = text.toUcs4();
    const bool allAlphanumeric = std::all_of(scalars.cbegin(), scalars.cend(),
                                             [](uint c) { return isAlphanumericScalar(c); });
    // Every scalar must be a letter, mark or number, with at least one letter and one decimal
    // digit: "abc1" passes, while "abc", "123" and "ab 1" fail.
    return allAlphanumeric && hasLetters(text) && hasNumbers(text);
}

void appendPathComponent(QString &receiver, const QString &component)
{
    // An empty receiver takes component exactly as given, leading slashes included.
    if (receiver.isEmpty()) {
        receiver = component;
        return;
    }
    QString tail = component;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    if (!receiver.endsWith(u'/'))
        receiver += u'/';
    // Example: "a/" with "//b" gives "a/b", and "a" with "b" also gives "a/b".
    receiver += tail;
}

QString replacing(const QString &text, const QString &target, const QString &with)
{
    if (target.isEmpty())
        return text;
    QString result = text;
    return result.replace(target, with, Qt::CaseSensitive);
}

QString withoutSpacesAndNewLines(const QString &text)
{
    // Only U+0020 and line feed are removed: "a \r\nb" gives "a\rb", and tabs stay.
    return replacing(replacing(text, QStringLiteral(" "), QString()), QStringLiteral("\n"), QString());
}

QString trimmed(const QString &text)
{
    const auto scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    // Only the two ends are trimmed, and inner whitespace stays.
    while (begin < end && isWhitespaceOrNewline(scalars.at(begin)))
        ++begin;
    while (end > begin && isWhitespaceOrNewline(scalars.at(end - 1)))
        --end;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + begin, end - begin);
}

QString reversed(const QString &text)
{
    const QStringList characters = charactersArray(text);
    QString result;
    result.reserve(text.size());
    // Reversing whole clusters keeps each combining mark on its base character.
    for (auto it = characters.crbegin(); it != characters.crend(); ++it)
        result += *it;
    return result;
}

std::optional<QString> lastCharacter(const QString &text)
{
    const QStringList characters = charactersArray(text);
    if (characters.isEmpty())
        return std::nullopt;
    return characters.last();
}

// position counts clusters from 0; a negative or past-the-end position gives nullopt.
std::optional<QString> characterAt(const QString &text, int position)
{
    if (position < 0)
        return std::nullopt;
    const QStringList characters = charactersArray(text);
    if (position >= characters.size())
        return std::nullopt;
    return characters.at(position);
}

std::optional<QString> base64Encoded(const QString &text)
{
    // Encodes the UTF-8 bytes, so it never returns nullopt.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> base64Decoded(const QString &text)
{
    const QByteArray data = text.toLatin1();
    // The length must be a multiple of 4, and every character must be in the standard alphabet or
    // be "=" padding: "aGk=" decodes to "hi", while "aGk" gives nullopt.
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool inAlphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
            || u == '+' || u == '/' || u == '=';
        if (!inAlphabet)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(*decoded);
    // Bytes that are not valid UTF-8 give nullopt rather than replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

std::optional<QUrl> url(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // StrictMode rejects malformed text instead of correcting it.
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

bool isValidUrl(const QString &text)
{
    return url(text).has_value();
}

bool isValidSchemedUrl(const QString &text)
{
    const auto parsed = url(text);
    // A scheme is required: "ftp:x" passes, while "folder/file" fails.
    return parsed && !parsed->scheme().isEmpty();
}

bool isValidHttpsUrl(const QString &text)
{
    // QUrl lower-cases the scheme; the test is on the text as written.
    const auto parsed = url(text);
    return parsed && !parsed->scheme().isEmpty() && text.section(u':', 0, 0) == QLatin1String("https");
}

} // namespace StringHelpers
