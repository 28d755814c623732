/*
 * Renders a list of attributed runs as one HTML paragraph in a read-only browser and lays a
 * focusable LinkArea over each link's words. New text rebuilds the areas with makeLinkAreas();
 * render(), resizes and scrolls move them with placeLinkAreas(). Mouse clicks, Return on an area,
 * screen-reader presses and tapLink() all end in onAnchorClicked(), which asks the delegate before
 * opening the URL.
 */
#include "platform/controls/UITextView.h"

#include "platform/ui/Accessibility.h"
#include "platform/ui/KeyboardAccess.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

namespace {

// The place of one link over its words: Tab stops here, Return taps the
// link, and while it has the focus the window's ring goes along its edge,
// clear of the words beside it. Mouse taps go through to the text, which
// handles them itself.
class LinkArea : public QWidget
{
public:
    LinkArea(QWidget *parent, std::function<void()> tap)
        : QWidget(parent), m_tap(std::move(tap))
    {
        setObjectName(QStringLiteral("linkArea"));
        // Clicks fall through to the text below, whose anchorClicked() handles mouse taps; the
        // area serves only the keyboard and screen readers.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::TabFocus);
        KeyboardAccess::setInline(this);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Both Return keys tap; any other key keeps the default handling, so Tab still moves on.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_tap();
            return;
        }
        QWidget::keyPressEvent(event);
    }


private:
    const std::function<void()> m_tap;
};

} // namespace

UITextView::UITextView(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The links take the keyboard themselves (their areas); the text does not.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QTextBrowser::anchorClicked, this, &UITextView::onAnchorClicked);
}

void UITextView::setDelegate(UITextViewDelegate *delegate)
{
    // A QObject delegate is also held through a QPointer, so delegate() returns null once that
    // object is destroyed; a plain delegate is returned as stored.
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

UITextViewDelegate *UITextView::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void UITextView::setAttributedText(const QList<AttributedRun> &runs)
{
    // The areas are rebuilt after render() so that they are placed against the new layout.
    m_runs = runs;
    render();
    makeLinkAreas();
}

QString UITextView::text() const
{
    QString plain;
    for (const AttributedRun &run : m_runs)
        plain += run.text;
    return plain;
}

void UITextView::setLinkColor(const QColor &color)
{
    m_linkColor = color;
    render();
}

void UITextView::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    render();
}

bool UITextView::tapLink(const QString &url)
{
    for (const AttributedRun &run : std::as_const(m_runs)) {
        if (!run.link.isEmpty() && run.link == url) {
            onAnchorClicked(QUrl(url));
            return true;
        }
    }
    return false;
}

void UITextView::render()
{
    // Centre wins over right when both bits are set; anything else, justify included, is left.
    const char *align = "left";
    if (m_alignment & Qt::AlignHCenter)
        align = "center";
    else if (m_alignment & Qt::AlignRight)
        align = "right";

    QString html = QStringLiteral("<p align=\"%1\">").arg(QLatin1String(align));
    for (const AttributedRun &run : std::as_const(m_runs)) {
        // Text and link are escaped so a run's characters show as written; e.g. a red run "a<b"
        // becomes a span with color:#ff0000 around a&lt;b.
        QString piece = run.text.toHtmlEscaped();
        QColor color = run.foregroundColor;
        if (!run.link.isEmpty()) {
            // A valid link colour overrides the run's own; with neither valid, only the underline
            // is removed.
            if (m_linkColor.isValid())
                color = m_linkColor;
            const QString style = color.isValid()
                ? QStringLiteral(" style=\"color:%1; text-decoration:none\"").arg(color.name())
                : QStringLiteral(" style=\"text-decoration:none\"");
            piece = QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(run.link.toHtmlEscaped(), style, piece);
        } else if (color.isValid()) {
            piece = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color.name(), piece);
        }
        html += piece;
    }
    html += QStringLiteral("</p>");
    setHtml(html);
    placeLinkAreas();
}

QList<QWidget *> UITextView::linkAreas() const
{
    QList<QWidget *> areas;
    for (const QPointer<QWidget> &area : m_linkAreas) {
        if (area)
            areas.append(area);
    }
    return areas;
}

void UITextView::makeLinkAreas()
{
    // Deleting the old areas also takes them out of the focus chain before the new ones are
    // ordered.
    for (const QPointer<QWidget> &area : std::as_const(m_linkAreas))
        delete area.data();
    m_linkAreas.clear();
    // Tab goes from what comes before the text through its links in order.
    // The text takes no focus itself, so they follow the last control before
    // it that does.
    QWidget *previous = nullptr;
    // Walks back from the text to the first Tab stop outside it, stopping at the window or on
    // coming round to the view itself; e.g. with a field before this text and two links in it, Tab
    // goes field, first link, second link.
    for (QWidget *before = previousInFocusChain(); before && before != window() && before != this;
         before = before->previousInFocusChain()) {
        if (!isAncestorOf(before) && (before->focusPolicy() & Qt::TabFocus)) {
            previous = before;
            break;
        }
    }
    for (const AttributedRun &run : std::as_const(m_runs)) {
        if (run.link.isEmpty())
            continue;
        const QUrl url(run.link);
        // Parented to the viewport, the widget that draws the text, so the rectangles
        // placeLinkAreas() computes are in its coordinates.
        auto *area = new LinkArea(viewport(), [this, url] { onAnchorClicked(url); });
        Accessibility::setPressAction(area, run.text.simplified(), [this, url] { onAnchorClicked(url); },
                                      QAccessible::Link);
        if (previous)
            QWidget::setTabOrder(previous, area);
        previous = area;
        area->show();
        m_linkAreas.append(area);
    }
    placeLinkAreas();
}

// Over the words of each link, as the text is laid out now.
void UITextView::placeLinkAreas()
{
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Run characters are counted as document positions: with runs "Read ", "terms" (link) and ".",
    // the link covers [5, 10).
    int start = 0;
    int index = 0;
    for (const AttributedRun &run : std::as_const(m_runs)) {
        const int length = int(run.text.size());
        const int from = start;
        start += length;
        if (run.link.isEmpty())
            continue;
        if (index >= m_linkAreas.size())
            break;
        QWidget *area = m_linkAreas.at(index++);
        if (!area)
            continue;
        QList<QRect> wordLines;
        for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < from + length;
             block = block.next()) {
            const QRectF blockRect = layout->blockBoundingRect(block);
            const QTextLayout *lines = block.layout();
            for (int i = 0; lines && i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int lineStart = block.position() + line.textStart();
                const int lineEnd = lineStart + line.textLength();
                // The part of the link on this line; a link wrapped over two lines yields one
                // rectangle per line.
                const int first = std::max(from, lineStart);
                const int last = std::min(from + length, lineEnd);
                if (first >= last)
                    continue;
                const qreal left = line.cursorToX(first - block.position());
                const qreal right = line.cursorToX(last - block.position());
                // cursorToX is relative to the block, so each rectangle is moved by the block's
                // position, then widened 2 pixels either side to keep the focus ring clear of the
                // words.
                wordLines << QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height())
                             .translated(blockRect.topLeft())
                             .toAlignedRect()
                             .adjusted(-2, 0, 2, 0);
            }
        }
        QRect covered;
        for (const QRect &line : std::as_const(wordLines))
            covered |= line;
        area->setGeometry(covered.translated(-scrolled));
        // Wrapped onto more lines: the area is its words' lines, not the
        // words between them.
        if (wordLines.size() > 1) {
            QRegion words;
            for (const QRect &line : std::as_const(wordLines))
                words += line.translated(-covered.topLeft());
            // E.g. line pieces (10,0 90x20) and (0,20 40x20) give a 100x40 area masked to just
            // those two pieces, in the area's own coordinates.
            area->setMask(words);
        } else {
            area->clearMask();
        }
    }
}

void UITextView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A width change rewraps the text, so the link rectangles are computed again.
    placeLinkAreas();
}

void UITextView::scrollContentsBy(int dx, int dy)
{
    QTextBrowser::scrollContentsBy(dx, dy);
    // Area geometry subtracts the scroll values, so each scroll must re-place the areas.
    placeLinkAreas();
}

void UITextView::onAnchorClicked(const QUrl &url)
{
    // position is the link's first character in text(): with "Read ", "terms" (link), "." it is 5
    // and length 5; a URL no run carries gives the total length and 0.
    int position = 0;
    int length = 0;
    for (const AttributedRun &run : std::as_const(m_runs)) {
        if (!run.link.isEmpty() && QUrl(run.link) == url) {
            length = static_cast<int>(run.text.size());
            break;
        }
        position += static_cast<int>(run.text.size());
    }
    UITextViewDelegate *target = delegate();
    // Without a delegate every link opens; linkOpened() is emitted before QDesktopServices hands
    // the URL to the system.
    const bool open = target ? target->textViewShouldInteractWithURL(this, url, position, length) : true;
    if (open) {
        emit linkOpened(url);
        QDesktopServices::openUrl(url);
    }
}
