#include "SearchText.h"

#include <algorithm>

namespace SearchText {

QStringList words(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" and a combining accent,
    // and "ﬁ" into "fi"; the marks are then dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QStringList found;
    QString word;
    for (const uint c : decomposed.toUcs4()) {
        if (QChar::isMark(c))
            continue;
        if (QChar::isLetterOrNumber(c)) {
            const char32_t codePoint = c;
            word += QString::fromUcs4(&codePoint, 1);
            continue;
        }
        if (!word.isEmpty())
            found.append(word.toCaseFolded());
        word.clear();
    }
    if (!word.isEmpty())
        found.append(word.toCaseFolded());
    return found;
}

bool matches(const QStringList &typedWords, const QStringList &textWords)
{
    return std::all_of(typedWords.cbegin(), typedWords.cend(), [&](const QString &typed) {
        return std::any_of(textWords.cbegin(), textWords.cend(), [&](const QString &word) { return word.startsWith(typed); });
    });
}

} // namespace SearchText
