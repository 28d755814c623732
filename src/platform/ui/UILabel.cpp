#include "platform/ui/UILabel.h"

#include "platform/ui/ViewLayer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>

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
    const ViewLayer *layer = ViewLayer::existing(this);
    return layer ? layer->backgroundColor() : QColor(Qt::transparent);
}

void UILabel::setBackgroundColor(const QColor &color)
{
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
    m_minimumScale = qBound(0.1, factor, 1.0);
    updateGeometry();
    update();
}

bool UILabel::fits(const QFont &font) const
{
    const QFontMetrics metrics(font);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const QString shown = text();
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
    return metrics.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, shown).height() <= area.height();
}

QFont UILabel::fittedFont() const
{
    QFont fitted = font();
    if (!m_adjusts || text().isEmpty() || fits(fitted))
        return fitted;
    const qreal base = fitted.pixelSize() > 0 ? fitted.pixelSize() : QFontInfo(fitted).pixelSize();
    const qreal smallest = base * m_minimumScale;
    for (qreal size = base - 0.5; size >= smallest; size -= 0.5) {
        fitted.setPixelSize(qMax(1, int(size)));
        if (fits(fitted))
            return fitted;
    }
    fitted.setPixelSize(qMax(1, int(smallest)));
    return fitted;
}

QSize UILabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (!m_adjusts || wordWrap() || text().isEmpty())
        return hint;
    // The text may shrink to the smallest size it is allowed.
    QFont smallest = font();
    const qreal base = smallest.pixelSize() > 0 ? smallest.pixelSize() : QFontInfo(smallest).pixelSize();
    smallest.setPixelSize(qMax(1, int(base * m_minimumScale)));
    int widest = 0;
    for (const QString &line : text().split(u'\n'))
        widest = qMax(widest, QFontMetrics(smallest).horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    hint.setWidth(qMin(hint.width(), widest + margins.left() + margins.right() + 2 * margin()));
    return hint;
}

void UILabel::paintEvent(QPaintEvent *event)
{
    if (!m_adjusts || text().isEmpty() || !pixmap().isNull() || textFormat() == Qt::RichText) {
        QLabel::paintEvent(event);
        return;
    }
    const QFont fitted = fittedFont();
    if (fitted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(fitted);
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) | (wordWrap() ? Qt::TextWordWrap : 0);
    style()->drawItemText(&painter, area, flags, palette(), isEnabled(), text(), foregroundRole());
}
