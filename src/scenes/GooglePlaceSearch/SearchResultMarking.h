#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// Marks the typed words in a place suggestion. The typed text is split at
// every single space; each word, with the punctuation at its ends removed,
// is looked for literally and without regard to case, and every place it is
// found is marked. Marks of several words add up.
namespace SearchResultMarking {

// A marked stretch of the suggestion: start and length, in UTF-16 units.
struct Range
{
    qsizetype start = 0;
    qsizetype length = 0;

    friend bool operator==(const Range &, const Range &) = default;
};

// The typed words made ready to mark rows with: each distinct word once
// (case aside), as a literal, case-blind pattern. Made once per text, used
// for every row.
class TypedWords
{
public:
    TypedWords() = default;
    explicit TypedWords(const QString &typedText);

    [[nodiscard]] bool isEmpty() const { return m_patterns.isEmpty(); }
    // The marked stretches of resultString, in order, touching and
    // overlapping marks joined.
    [[nodiscard]] QList<Range> markedRanges(const QString &resultString) const;

private:
    QList<QRegularExpression> m_patterns;
};

// The same for one row: TypedWords(typedText).markedRanges(resultString).
[[nodiscard]] QList<Range> markedRanges(const QString &resultString, const QString &typedText);

// resultString as rich text: the marked stretches in bold black, the rest
// as it stands in the label's own colour. Every character of the suggestion
// is escaped: a suggestion is shown as text, never read as markup.
[[nodiscard]] QString markedText(const QString &resultString, const QList<Range> &ranges);

} // namespace SearchResultMarking
