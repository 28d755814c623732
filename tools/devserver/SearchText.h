#pragma once

#include <QString>
#include <QStringList>

// Matching of typed place names: case-insensitive, blind to diacritics, each
// typed word the beginning of a word of the text. Words are runs of letters
// and digits, so punctuation only separates them: typed text is never read
// as a pattern.
namespace SearchText {

// The words of a text, case-folded, without diacritics ("Café-Bar" → "cafe", "bar").
[[nodiscard]] QStringList words(const QString &text);
// Whether every typed word begins one of the text's words.
[[nodiscard]] bool matches(const QStringList &typedWords, const QStringList &textWords);

} // namespace SearchText
