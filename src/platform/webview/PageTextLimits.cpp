#include "platform/webview/PageTextLimits.h"

namespace PageTextLimits {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// Characters after which a line may break: white space other than the
// no-break spaces, and a zero-width space already there.
bool endsRun(QChar c)
{
    if (c == QChar::Nbsp || c == QChar(0x2007) || c == QChar(0x202F))
        return false;
    return c.isSpace() || c == kZeroWidthSpace;
}

bool canBreakBefore(QChar c)
{
    if (c.isLowSurrogate())
        return false;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return false;
    default:
        return true;
    }
}

// Counts the characters of the current run and breaks it when it grows too long.
class RunBreaker
{
public:
    explicit RunBreaker(QString &out) : m_out(out) {}

    // Appends text that shows as one character (a character or a reference).
    void append(QStringView shown, QChar first)
    {
        if (endsRun(first)) {
            m_run = 0;
        } else {
            if (m_run >= maxUnbrokenRun && canBreakBefore(first)) {
                m_out += kZeroWidthSpace;
                m_run = 0;
            }
            ++m_run;
        }
        m_out += shown;
    }

private:
    QString &m_out;
    int m_run = 0;
};

bool startsTag(QStringView html, qsizetype at)
{
    if (at + 1 >= html.size())
        return false;
    const QChar next = html.at(at + 1);
    return next.isLetter() || next == u'/' || next == u'!' || next == u'?';
}

// Where the tag starting at `at` ends (after its '>'); quoted attribute
// values may hold '>'.
qsizetype tagEnd(QStringView html, qsizetype at)
{
    QChar quote;
    for (qsizetype i = at + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

// The lower-case element name of an opening tag; empty for closing tags,
// declarations and processing instructions.
QString openingTagName(QStringView tag)
{
    qsizetype end = 1;
    while (end < tag.size() && (tag.at(end).isLetterOrNumber()))
        ++end;
    return tag.mid(1, end - 1).toString().toLower();
}

bool holdsRawText(const QString &element)
{
    return element == QLatin1String("script") || element == QLatin1String("style")
           || element == QLatin1String("title") || element == QLatin1String("textarea");
}

// The length of the character reference at `at` ("&amp;", "&#x41;"), or 0.
qsizetype referenceLength(QStringView html, qsizetype at)
{
    constexpr qsizetype longest = 40;
    qsizetype i = at + 1;
    while (i < html.size() && i - at <= longest && (html.at(i).isLetterOrNumber() || html.at(i) == u'#'))
        ++i;
    if (i > at + 1 && i < html.size() && html.at(i) == u';')
        return i + 1 - at;
    return 0;
}

} // namespace

QString breakLongRunsInHtml(const QString &html)
{
    QString out;
    out.reserve(html.size() + html.size() / maxUnbrokenRun + 1);
    RunBreaker runs(out);
    const QStringView source(html);
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source.at(i);
        if (c == u'<' && source.mid(i).startsWith(u"<!--")) {
            const qsizetype close = source.indexOf(u"-->", i + 4);
            const qsizetype end = close < 0 ? source.size() : close + 3;
            out += source.mid(i, end - i);
            i = end;
            continue;
        }
        if (c == u'<' && startsTag(source, i)) {
            const qsizetype end = tagEnd(source, i);
            const QStringView tag = source.mid(i, end - i);
            out += tag;
            i = end;
            const QString element = openingTagName(tag);
            if (holdsRawText(element)) {
                const qsizetype close = source.indexOf(QString(u"</" + element), i, Qt::CaseInsensitive);
                const qsizetype rawEnd = close < 0 ? source.size() : close;
                out += source.mid(i, rawEnd - i);
                i = rawEnd;
            }
            continue;
        }
        if (c == u'&') {
            if (const qsizetype length = referenceLength(source, i)) {
                // A reference shows as one character; "&nbsp;" does not end the run.
                runs.append(source.mid(i, length), u'x');
                i += length;
                continue;
            }
        }
        runs.append(source.mid(i, 1), c);
        ++i;
    }
    return out;
}

QString breakLongRunsInText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / maxUnbrokenRun + 1);
    RunBreaker runs(out);
    for (qsizetype i = 0; i < text.size(); ++i)
        runs.append(QStringView(text).mid(i, 1), text.at(i));
    return out;
}

} // namespace PageTextLimits
