#include "platform/webview/PageTextLimits.h"

#include <QList>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace PageTextLimits {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);
constexpr QChar kParagraphBreak(QChar::ParagraphSeparator);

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


bool endsSentence(QChar c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u':' || c == u';' || c == QChar(0x3002) || c == QChar(0x061F)
           || c == QChar(0x06D4);
}

// The lower-case element name of a closing tag; empty for other tags.
QString closingTagName(QStringView tag)
{
    if (tag.size() < 3 || tag.at(1) != u'/')
        return {};
    qsizetype end = 2;
    while (end < tag.size() && tag.at(end).isLetterOrNumber())
        ++end;
    return tag.mid(2, end - 2).toString().toLower();
}

// One piece of a page as the passes below read it.
struct Piece
{
    enum Kind {
        Character,   // one character of text
        Reference,   // a character reference: shows as one character
        StartTag,
        EndTag,
        Markup,      // comments, declarations, unknown tags, raw text: passed on as they are
    };
    Kind kind;
    QStringView source;
    QString name = {};         // the lower-case element name of a start or end tag
    bool selfClosing = false;  // "<x/>"
};

// Calls visit with each piece of html, in order.
template<typename Visit>
void scanHtml(QStringView source, Visit &&visit)
{
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source.at(i);
        if (c == u'<' && source.mid(i).startsWith(u"<!--")) {
            const qsizetype close = source.indexOf(u"-->", i + 4);
            const qsizetype end = close < 0 ? source.size() : close + 3;
            visit(Piece{Piece::Markup, source.mid(i, end - i)});
            i = end;
            continue;
        }
        if (c == u'<' && startsTag(source, i)) {
            const qsizetype end = tagEnd(source, i);
            const QStringView tag = source.mid(i, end - i);
            i = end;
            const QString element = openingTagName(tag);
            if (!element.isEmpty()) {
                visit(Piece{Piece::StartTag, tag, element, tag.endsWith(u"/>")});
                if (holdsRawText(element)) {
                    const qsizetype close = source.indexOf(QString(u"</" + element), i, Qt::CaseInsensitive);
                    const qsizetype rawEnd = close < 0 ? source.size() : close;
                    visit(Piece{Piece::Markup, source.mid(i, rawEnd - i)});
                    i = rawEnd;
                }
                continue;
            }
            const QString closing = closingTagName(tag);
            visit(closing.isEmpty() ? Piece{Piece::Markup, tag} : Piece{Piece::EndTag, tag, closing});
            continue;
        }
        if (c == u'&') {
            if (const qsizetype length = referenceLength(source, i)) {
                visit(Piece{Piece::Reference, source.mid(i, length)});
                i += length;
                continue;
            }
        }
        visit(Piece{Piece::Character, source.mid(i, 1)});
        ++i;
    }
}

bool isOneOf(const QString &name, std::initializer_list<QLatin1StringView> names)
{
    for (const QLatin1StringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// Elements without content.
bool isVoid(const QString &name)
{
    return isOneOf(name, {"area"_L1, "base"_L1, "br"_L1, "col"_L1, "embed"_L1, "hr"_L1, "img"_L1, "input"_L1,
                          "link"_L1, "meta"_L1, "param"_L1, "source"_L1, "track"_L1, "wbr"_L1});
}

// Elements that start or end a paragraph of their own.
bool startsBlock(const QString &name)
{
    return isOneOf(name, {"address"_L1, "article"_L1, "aside"_L1, "blockquote"_L1, "body"_L1, "caption"_L1,
                          "center"_L1, "dd"_L1, "div"_L1, "dl"_L1, "dt"_L1, "fieldset"_L1, "figcaption"_L1,
                          "figure"_L1, "footer"_L1, "form"_L1, "h1"_L1, "h2"_L1, "h3"_L1, "h4"_L1, "h5"_L1,
                          "h6"_L1, "header"_L1, "hr"_L1, "html"_L1, "li"_L1, "main"_L1, "nav"_L1, "ol"_L1,
                          "p"_L1, "pre"_L1, "section"_L1, "table"_L1, "tbody"_L1, "td"_L1, "tfoot"_L1,
                          "th"_L1, "thead"_L1, "tr"_L1, "ul"_L1});
}

// The parts of a table inside its table element.
bool isTablePart(const QString &name)
{
    return isOneOf(name, {"tr"_L1, "td"_L1, "th"_L1, "thead"_L1, "tbody"_L1, "tfoot"_L1, "caption"_L1,
                          "col"_L1, "colgroup"_L1});
}

bool countsAsCell(const QString &name)
{
    return name == "tr"_L1 || name == "td"_L1 || name == "th"_L1;
}

// The rows and cells of each table, in the order the tables start; a row or
// cell belongs to the innermost table open.
QList<int> tableSizes(QStringView html)
{
    QList<int> sizes;
    QList<qsizetype> open;
    scanHtml(html, [&](const Piece &piece) {
        if (piece.kind == Piece::StartTag && piece.name == "table"_L1) {
            if (!piece.selfClosing)
                open.append(sizes.size());
            sizes.append(0);
        } else if (piece.kind == Piece::StartTag && countsAsCell(piece.name) && !open.isEmpty()) {
            ++sizes[open.last()];
        } else if (piece.kind == Piece::EndTag && piece.name == "table"_L1 && !open.isEmpty()) {
            open.removeLast();
        }
    });
    return sizes;
}

// Copies a page's pieces within the bounds. It follows the elements open
// as Qt's parser does where that closes elements (a paragraph or list item
// closes one of its kind that is open innermost; a row or cell closes what
// is open inside its table), and otherwise counts them as open: the depth
// it counts is never below the parser's.
class MarkupBounds
{
public:
    MarkupBounds(QString &out, QList<int> tableSizes) : m_out(out), m_tableSizes(std::move(tableSizes)) {}

    void take(const Piece &piece)
    {
        switch (piece.kind) {
        case Piece::Markup:
            m_out += piece.source;
            return;
        case Piece::Character:
            text(piece.source, piece.source.at(0));
            return;
        case Piece::Reference:
            // "&nbsp;" and its like are no break opportunity.
            text(piece.source, u'x');
            return;
        case Piece::StartTag:
            if (piece.name == "table"_L1)
                startTable(piece);
            else if (isTablePart(piece.name))
                startTablePart(piece);
            else
                startElement(piece);
            return;
        case Piece::EndTag:
            if (piece.name == "table"_L1)
                endTable(piece);
            else if (isTablePart(piece.name))
                endTablePart(piece);
            else
                endElement(piece);
            return;
        }
    }

private:
    void text(QStringView shown, QChar first)
    {
        if (first == kParagraphBreak) {
            newParagraph();
        } else if (first == u'\n' && isOpen("pre"_L1)) {
            // A line of preformatted text is a paragraph of its own.
            if (m_elements >= maxElements) {
                spaceForLineBreak();
                return;
            }
            ++m_elements;
            newParagraph();
        } else if (endsRun(first) && m_paragraph >= maxParagraphCost
                   && (endsSentence(m_lastShown) || m_paragraph >= maxParagraphCost + 2 * maxUnbrokenRun)) {
            // The break opportunity becomes the paragraph's end, after a
            // sentence where one ends soon enough.
            m_out += kParagraphBreak;
            newParagraph();
            return;
        } else {
            ++m_paragraph;
            if (!first.isSpace()) {
                m_lineHasText = true;
                m_lastShown = first;
            }
        }
        m_out += shown;
    }

    void startElement(const Piece &piece)
    {
        const QString &name = piece.name;
        const bool empty = isVoid(name) || piece.selfClosing;
        if (name == "br"_L1) {
            if (m_paragraph >= maxParagraphCost) {
                m_out += kParagraphBreak;
                newParagraph();
            } else if (m_elements >= maxElements) {
                spaceForLineBreak();
            } else {
                ++m_elements;
                m_out += piece.source;
                ++m_paragraph;
                m_lineHasText = false;
            }
            return;
        }
        const bool closesOwnKind = (name == "p"_L1 || name == "li"_L1) && !m_open.isEmpty() && m_open.last() == name;
        const qsizetype depth = m_open.size() - (closesOwnKind ? 1 : 0) + (empty ? 0 : 1);
        if (m_elements >= maxElements || depth > maxNesting) {
            leaveOut(name);
            return;
        }
        ++m_elements;
        if (closesOwnKind)
            m_open.removeLast();
        if (!empty)
            m_open.append(name);
        m_out += piece.source;
        if (startsBlock(name))
            newParagraph();
        else
            m_paragraph += elementCost;
    }

    void endElement(const Piece &piece)
    {
        const qsizetype at = openAt(piece.name);
        if (at < 0) {
            // Its element was left out, or was never open.
            if (m_leftOut && startsBlock(piece.name))
                lineBreak();
            return;
        }
        m_open.resize(at);
        m_out += piece.source;
        if (startsBlock(piece.name))
            newParagraph();
    }

    void startTable(const Piece &piece)
    {
        const int size = m_tableSizes.value(m_nextTable++) + 1;
        if (piece.selfClosing) {
            m_leftOut = true;
            return;
        }
        // A table, a row group, a row and a cell deep.
        const bool kept = (m_tables.isEmpty() || m_tables.last()) && m_elements < maxElements
                          && m_open.size() + 4 <= maxNesting && m_tableCells + size <= maxTableCells;
        m_tables.append(kept);
        if (!kept) {
            leaveOut(piece.name);
            return;
        }
        m_tableCells += size;
        m_open.append(piece.name);
        m_out += piece.source;
        newParagraph();
    }

    void endTable(const Piece &piece)
    {
        if (m_tables.isEmpty())
            return;
        if (!m_tables.takeLast()) {
            lineBreak();
            return;
        }
        const qsizetype at = openAt(piece.name);
        if (at >= 0) {
            m_open.resize(at);
            m_out += piece.source;
        }
        newParagraph();
    }

    void startTablePart(const Piece &piece)
    {
        const QString &name = piece.name;
        if (m_tables.isEmpty() || !m_tables.last()) {
            // A table shown as text: rows are paragraphs, cells apart by a space.
            m_leftOut = true;
            if (name == "td"_L1 || name == "th"_L1) {
                if (m_lineHasText) {
                    m_out += u' ';
                    ++m_paragraph;
                }
            } else if (name != "col"_L1 && name != "colgroup"_L1) {
                lineBreak();
            }
            return;
        }
        // What the part closes inside its table.
        auto closeUntil = [this](std::initializer_list<QLatin1StringView> kept) {
            while (!m_open.isEmpty() && m_open.last() != "table"_L1 && !isOneOf(m_open.last(), kept))
                m_open.removeLast();
        };
        if (name == "tr"_L1)
            closeUntil({"thead"_L1, "tbody"_L1, "tfoot"_L1});
        else if (name == "td"_L1 || name == "th"_L1)
            closeUntil({"tr"_L1});
        else
            closeUntil({});
        if (name != "col"_L1 && !piece.selfClosing)
            m_open.append(name);
        m_out += piece.source;
        newParagraph();
    }

    void endTablePart(const Piece &piece)
    {
        if (m_tables.isEmpty() || !m_tables.last()) {
            if (piece.name != "td"_L1 && piece.name != "th"_L1 && piece.name != "col"_L1
                && piece.name != "colgroup"_L1)
                lineBreak();
            return;
        }
        // Only what is open inside the innermost table.
        for (qsizetype at = m_open.size() - 1; at >= 0 && m_open.at(at) != "table"_L1; --at) {
            if (m_open.at(at) == piece.name) {
                m_open.resize(at);
                m_out += piece.source;
                break;
            }
        }
        newParagraph();
    }

    void leaveOut(const QString &name)
    {
        m_leftOut = true;
        if (startsBlock(name))
            lineBreak();
    }

    void newParagraph()
    {
        m_paragraph = 0;
        m_lineHasText = false;
    }

    // Where left-out markup ended a line: a line break while elements may
    // still be kept (the layout's cost of a line is an element's), past
    // that a space. Never a paragraph: a paragraph in a list is an item of
    // its own, and Qt's parser takes time growing with the square of a
    // list's items.
    void lineBreak()
    {
        if (!m_lineHasText)
            return;
        if (m_paragraph >= maxParagraphCost) {
            m_out += kParagraphBreak;
            newParagraph();
        } else if (m_elements >= maxElements) {
            spaceForLineBreak();
        } else {
            ++m_elements;
            m_out += u"<br>";
            ++m_paragraph;
            m_lineHasText = false;
        }
    }

    void spaceForLineBreak()
    {
        if (!m_lineHasText)
            return;
        m_out += u' ';
        ++m_paragraph;
        m_lineHasText = false;
    }

    // Where the innermost open element called name is, or -1.
    qsizetype openAt(QStringView name) const
    {
        for (qsizetype at = m_open.size() - 1; at >= 0; --at) {
            if (m_open.at(at) == name)
                return at;
        }
        return -1;
    }

    bool isOpen(QLatin1StringView name) const { return openAt(QString(name)) >= 0; }

    QString &m_out;
    const QList<int> m_tableSizes;
    int m_nextTable = 0;
    int m_tableCells = 0;
    QList<bool> m_tables;     // the tables open, innermost last: shown as a table or as text
    QList<QString> m_open;    // the elements open in the output, innermost last
    int m_elements = 0;
    bool m_leftOut = false;   // markup was left out
    int m_paragraph = 0;      // the cost of the paragraph so far
    bool m_lineHasText = false;  // the line so far shows more than white space
    QChar m_lastShown;           // the last character shown that is not a space
};

} // namespace

QString breakLongRunsInHtml(const QString &html)
{
    QString out;
    out.reserve(html.size() + html.size() / maxUnbrokenRun + 1);
    RunBreaker runs(out);
    scanHtml(html, [&](const Piece &piece) {
        switch (piece.kind) {
        case Piece::Character:
            runs.append(piece.source, piece.source.at(0));
            break;
        case Piece::Reference:
            // A reference shows as one character; "&nbsp;" does not end the run.
            runs.append(piece.source, u'x');
            break;
        default:
            out += piece.source;
            break;
        }
    });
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

QString boundedHtml(const QString &html)
{
    const QString broken = breakLongRunsInHtml(html);
    QString out;
    out.reserve(broken.size() + broken.size() / maxParagraphCost + 16);
    MarkupBounds bounds(out, tableSizes(broken));
    scanHtml(broken, [&bounds](const Piece &piece) { bounds.take(piece); });
    return out;
}

QString boundedText(const QString &text)
{
    const QString broken = breakLongRunsInText(text);
    QString out;
    out.reserve(broken.size() + broken.size() / maxParagraphCost + 1);
    int line = 0;
    int lines = 0;
    QChar lastShown;
    for (const QChar c : broken) {
        if (c == u'\n' || c == kParagraphBreak) {
            // Past the bound a line joins the one before.
            if (++lines > maxElements) {
                out += u' ';
                ++line;
                continue;
            }
            line = 0;
        } else if (endsRun(c) && line >= maxParagraphCost
                   && (endsSentence(lastShown) || line >= maxParagraphCost + 2 * maxUnbrokenRun)) {
            out += u'\n';
            line = 0;
            continue;
        } else {
            ++line;
            if (!c.isSpace())
                lastShown = c;
        }
        out += c;
    }
    return out;
}

} // namespace PageTextLimits
