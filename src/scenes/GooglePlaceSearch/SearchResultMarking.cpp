/*
 * Marks the typed words in a suggestion in three steps. TypedWords turns the typed text into one
 * literal, case-blind pattern per distinct word, once per query. markedRanges runs every pattern
 * over one suggestion and joins the hits into ordered stretches. markedText turns those stretches
 * into escaped rich text.
 */
#include "scenes/GooglePlaceSearch/SearchResultMarking.h"

#include "core/LogPrinter.h"

#include <QSet>

#include <algorithm>

namespace SearchResultMarking {

namespace {

bool isPunctuation(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// Strips punctuation from both ends only, so "(Berlin)," gives "Berlin" and "O'Neil" keeps its
// apostrophe. A word that is all punctuation, such as "--", comes back empty.
QString trimmedOfPunctuation(const QString &word)
{
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && isPunctuation(word.at(first)))
        ++first;
    while (last > first && isPunctuation(word.at(last - 1)))
        --last;
    return word.mid(first, last - first);
}

} // namespace

TypedWords::TypedWords(const QString &typedText)
{
    QSet<QString> seen;
    // Two spaces in a row give an empty piece, and so does a word of only punctuation; both are
    // skipped. Case-folding the seen set keeps "Main main" to one pattern.
    for (const QString &typed : typedText.split(u' ')) {
        const QString word = trimmedOfPunctuation(typed);
        if (word.isEmpty() || seen.contains(word.toCaseFolded()))
            continue;
        seen.insert(word.toCaseFolded());
        // The word as typed, not as a pattern: "a+b" finds "a+b", "(" finds "(".
        QRegularExpression pattern(QRegularExpression::escape(word),
                                   QRegularExpression::CaseInsensitiveOption
                                       | QRegularExpression::UseUnicodePropertiesOption);
        // Only text that is no valid UTF-16 (a lone surrogate) fails here.
        if (!pattern.isValid()) {
            LogPrinter::printLog(QStringLiteral("word not found"), LogType::All);
            continue;
        }
        pattern.optimize();
        m_patterns.append(std::move(pattern));
    }
}

QList<Range> TypedWords::markedRanges(const QString &resultString) const
{
    // One flag per UTF-16 unit, so the hits of several words add up. For example, "ber" and "erl"
    // in "Berlin" flag units 0–2 and 1–3.
    QList<bool> marked(resultString.size(), false);
    for (const QRegularExpression &pattern : m_patterns) {
        for (auto matches = pattern.globalMatch(resultString); matches.hasNext();) {
            const QRegularExpressionMatch match = matches.next();
            std::fill(marked.begin() + match.capturedStart(), marked.begin() + match.capturedEnd(), true);
        }
    }

    QList<Range> ranges;
    // Each run of flags becomes one range, so overlapping and touching hits come out joined and in
    // order. For example, "ber" and "lin" in "Berlin" give the single range {0, 6}.
    for (qsizetype i = 0; i < marked.size();) {
        if (!marked.at(i)) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < marked.size() && marked.at(i))
            ++i;
        ranges.append(Range{start, i - start});
    }
    return ranges;
}

QList<Range> markedRanges(const QString &resultString, const QString &typedText)
{
    return TypedWords(typedText).markedRanges(resultString);
}

// Takes the ranges as markedRanges gives them: ascending and apart. Each piece is escaped on its
// own, so range offsets count in the raw suggestion, not in the HTML. For example, "A&B" with {2,
// 1} gives "A&amp;" followed by a span holding "B".
QString markedText(const QString &resultString, const QList<Range> &ranges)
{
    QString html;
    qsizetype at = 0;
    for (const Range &range : ranges) {
        html += resultString.mid(at, range.start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"font-weight:bold; color:#000000;\">")
                + resultString.mid(range.start, range.length).toHtmlEscaped() + QStringLiteral("</span>");
        at = range.start + range.length;
    }
    html += resultString.mid(at).toHtmlEscaped();
    return html;
}

} // namespace SearchResultMarking
