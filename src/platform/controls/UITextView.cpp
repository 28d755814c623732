#include "platform/controls/UITextView.h"

#include <QDesktopServices>

UITextView::UITextView(QWidget *parent)
    : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard | Qt::TextSelectableByMouse);
    connect(this, &QTextBrowser::anchorClicked, this, &UITextView::onAnchorClicked);
}

void UITextView::setDelegate(UITextViewDelegate *delegate)
{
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
    m_runs = runs;
    render();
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
    const char *align = "left";
    if (m_alignment & Qt::AlignHCenter)
        align = "center";
    else if (m_alignment & Qt::AlignRight)
        align = "right";

    QString html = QStringLiteral("<p align=\"%1\">").arg(QLatin1String(align));
    for (const AttributedRun &run : std::as_const(m_runs)) {
        QString piece = run.text.toHtmlEscaped();
        QColor color = run.foregroundColor;
        if (!run.link.isEmpty()) {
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
}

void UITextView::onAnchorClicked(const QUrl &url)
{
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
    const bool open = target ? target->textViewShouldInteractWithURL(this, url, position, length) : true;
    if (open) {
        emit linkOpened(url);
        QDesktopServices::openUrl(url);
    }
}
