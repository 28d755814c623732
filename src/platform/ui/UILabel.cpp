/*
 * Draws a label's text in one of three ways: through QLabel, in a smaller font found by stepping
 * the size down until the text fits, or as a QTextDocument cut after numberOfLines and ended in an
 * ellipsis. paintEvent tries the line limit first, then font fitting, and otherwise leaves the
 * painting to QLabel. The size hints share the line limit through linesHeightLimit(), and
 * minimumSizeHint() narrows an unwrapped shrinking label to what its smallest allowed font needs.
 * Every setter of these properties calls updateGeometry() and update(), so layouts and painting
 * pick up the change.
 */
#include "platform/ui/UILabel.h"

#include "platform/ui/ViewLayer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The label's text as a document laid out at width, as the label draws it.
void layOut(QTextDocument &document, const QLabel *label, int width)
{
    document.setDefaultFont(label->font());
    // A zero margin puts the first line at the document's origin, which paintLimitedLines moves to
    // the top left of the text area.
    document.setDocumentMargin(0);
    // Plain or rich follows the label's text format; AutoText is decided by Qt::mightBeRichText on
    // the text.
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (rich)
        document.setHtml(label->text());
    else
        document.setPlainText(label->text());
    QTextOption option = document.defaultTextOption();
    option.setAlignment(label->alignment());
    // A word wider than the line is broken inside it, so no line is wider than width and the line
    // count matches what fits.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setTextWidth(width);
    // Lays the document out now: the lines are read at once.
    (void)document.size();
}

} // namespace

UILabel::UILabel(QWidget *parent)
    : QLabel(parent)
{
}

UILabel::UILabel(const QRect &frame, QWidget *parent)
    : QLabel(parent)
{
    setGeometry(frame);
}

QColor UILabel::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void UILabel::setTextColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

QColor UILabel::backgroundColor() const
{
    // Reading does not go through of(): with no layer yet, the label reports clear.
    const ViewLayer *layer = ViewLayer::existing(this);
    return layer ? layer->backgroundColor() : QColor(Qt::transparent);
}

void UILabel::setBackgroundColor(const QColor &color)
{
    // An invalid colour is stored as transparent.
    ViewLayer::of(this)->setBackgroundColor(color.isValid() ? color : QColor(Qt::transparent));
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjusts = adjusts;
    updateGeometry();
    update();
}

void UILabel::setMinimumScaleFactor(qreal factor)
{
    // Clamped to 0.1 to 1: 0 gives 0.1 and 2 gives 1.
    m_minimumScale = qBound(0.1, factor, 1.0);
    updateGeometry();
    update();
}

bool UILabel::fits(const QFont &font) const
{
    const QFontMetrics metrics(font);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QString shown = text();
    // Unwrapped text fits when its widest line fits the width. Wrapped text fits only when each
    // word fits on a line by itself and the wrapped block is no taller than the area.
    if (!wordWrap()) {
        int widest = 0;
        for (const QString &line : shown.split(u'\n'))
            widest = qMax(widest, metrics.horizontalAdvance(line));
        return widest <= area.width();
    }
    for (const QString &word : shown.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > area.width())
            return false;
    }
    // The 100000-pixel height only keeps the measured rectangle from being cut short.
    return metrics.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, shown).height() <= area.height();
}

QFont UILabel::fittedFont() const
{
    QFont fitted = font();
    if (!m_adjusts || text().isEmpty() || fits(fitted))
        return fitted;
    // pixelSize() is -1 for a font set in points, so QFontInfo gives the size it resolves to.
    const qreal base = fitted.pixelSize() > 0 ? fitted.pixelSize() : QFontInfo(fitted).pixelSize();
    const qreal smallest = base * m_minimumScale;
    // Steps down half a pixel at a time, truncated to whole pixels. Base 20 with scale 0.5 tries
    // 19, 19, 18, … down to 10, and the first size that fits wins.
    for (qreal size = base - 0.5; size >= smallest; size -= 0.5) {
        fitted.setPixelSize(qMax(1, int(size)));
        if (fits(fitted))
            return fitted;
    }
    // When no size fits, the text is drawn at the smallest allowed size anyway.
    fitted.setPixelSize(qMax(1, int(smallest)));
    return fitted;
}

void UILabel::setNumberOfLines(int lines)
{
    // A negative count is stored as 0, which means no limit.
    m_lines = qMax(0, lines);
    updateGeometry();
    update();
}

int UILabel::linesHeightLimit() const
{
    if (m_lines <= 0 || !wordWrap())
        return -1;
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Example: 3 lines with a line spacing of 20, a descent of 4 and no margins give 3·20 + 2 =
    // 62.
    return m_lines * metrics.lineSpacing() + metrics.descent() / 2 + margins.top() + margins.bottom() + 2 * margin();
}

int UILabel::heightForWidth(int width) const
{
    const int natural = QLabel::heightForWidth(width);
    const int limit = linesHeightLimit();
    // A negative natural height means the label has no height for width; it is passed on
    // unchanged.
    return limit < 0 || natural < 0 ? natural : qMin(natural, limit);
}

QSize UILabel::sizeHint() const
{
    QSize hint = QLabel::sizeHint();
    const int limit = linesHeightLimit();
    if (limit >= 0)
        hint.setHeight(qMin(hint.height(), limit));
    return hint;
}

QSize UILabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (const int limit = linesHeightLimit(); limit >= 0)
        hint.setHeight(qMin(hint.height(), limit));
    // Only an unwrapped shrinking label narrows; a wrapping one keeps QLabel's hint.
    if (!m_adjusts || wordWrap() || text().isEmpty())
        return hint;
    // The text may shrink to the smallest size it is allowed.
    QFont smallest = font();
    const qreal base = smallest.pixelSize() > 0 ? smallest.pixelSize() : QFontInfo(smallest).pixelSize();
    // A 20-pixel font with a scale of 0.5 is measured at 10 pixels.
    smallest.setPixelSize(qMax(1, int(base * m_minimumScale)));
    int widest = 0;
    for (const QString &line : text().split(u'\n'))
        widest = qMax(widest, QFontMetrics(smallest).horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    // Takes the smaller of QLabel's width and the widest line at the smallest font plus the
    // margins.
    hint.setWidth(qMin(hint.width(), widest + margins.left() + margins.right() + 2 * margin()));
    return hint;
}

bool UILabel::paintLimitedLines()
{
    if (m_lines <= 0 || !wordWrap() || text().isEmpty())
        return false;
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextDocument document;
    layOut(document, this, area.width());
    int lines = 0;
    // Counts the lines of every block, since each paragraph is a block with its own layout.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    if (lines <= m_lines)
        return false;

    // Where the last line shown ends, less room for the ellipsis.
    QTextBlock block = document.begin();
    int line = m_lines - 1;
    while (block.isValid() && block.layout() && line >= block.layout()->lineCount()) {
        line -= block.layout()->lineCount();
        block = block.next();
    }
    if (!block.isValid() || !block.layout())
        return false;
    const QTextLine last = block.layout()->lineAt(line);
    const QString ellipsis(QChar(0x2026));
    // The ellipsis must fit on the last line, so its width is taken off the line's width.
    const qreal room = last.width() - QFontMetricsF(font()).horizontalAdvance(ellipsis);
    // xToCursor counts within the block, so the block's position is added to get a document
    // position.
    int cut = block.position() + last.xToCursor(qMax<qreal>(0, room), QTextLine::CursorOnCharacter);
    // Keeps the cut inside the last line, so no text from the next line remains.
    cut = qMin(cut, block.position() + last.textStart() + last.textLength());
    // Not after a space: "Muscat, …" reads worse than "Muscat,…".
    while (cut > block.position() + last.textStart() && document.characterAt(cut - 1).isSpace())
        --cut;
    QTextCursor cursor(&document);
    cursor.setPosition(cut);
    // The ellipsis takes the format of the text it follows, so it matches that text's font and
    // colour.
    const QTextCharFormat format = cursor.charFormat();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.insertText(ellipsis, format);

    QPainter painter(this);
    painter.translate(area.topLeft());
    // The clip keeps the drawn document inside the text area.
    painter.setClipRect(QRect(QPoint(0, 0), area.size()));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The document draws in the Text role, so that role takes the label's foreground colour, as
    // QLabel's own drawing uses.
    context.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    document.documentLayout()->draw(&painter, context);
    return true;
}

void UILabel::paintEvent(QPaintEvent *event)
{
    if (paintLimitedLines())
        return;
    // A pixmap, rich text, an empty label or a label that does not shrink is left to QLabel.
    if (!m_adjusts || text().isEmpty() || !pixmap().isNull() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    const QFont fitted = fittedFont();
    // Text that fits at full size is drawn by QLabel as usual.
    if (fitted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fitted);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    // visualAlignment swaps left and right for right-to-left layouts.
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? Qt::TextWordWrap : 0);
    // drawItemText is passed isEnabled(), so the style draws a disabled label's text in its
    // disabled colour.
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
}
