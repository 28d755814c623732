/*
 * Draws a badge showing verified or unverified. refresh reloads the icon, accessible name and
 * fixed size from the current state and repaints; setVerified and font or language changes call
 * it. sizeHint adds up leading gap, icon width, gap and text width, and paintEvent lays out the
 * same parts, mirrored for right-to-left.
 */
#include "kit/VerificationBadge.h"

#include "kit/StringHelpers.h"
#include "platform/ui/UIImage.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int imageTextGap = 4;
constexpr int leadingGap = 6;      // keeps the badge off the field's text
constexpr int badgeMinHeight = 20;

} // namespace

VerificationBadge::VerificationBadge(QWidget *parent)
    : QWidget(parent)
{
    QFont small = font();
    // A font set in pixels reports a point size of -1; it keeps its size instead of being scaled.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    setFocusPolicy(Qt::NoFocus);
    refresh();
}

void VerificationBadge::setVerified(bool verified)
{
    // An unchanged state skips the reload and relayout.
    if (verified == m_verified)
        return;
    m_verified = verified;
    refresh();
}

QString VerificationBadge::imageName() const
{
    return QString::fromLatin1(m_verified ? verifiedImageName : unverifiedImageName);
}

QString VerificationBadge::text() const
{
    return StringHelpers::localized(m_verified ? QStringLiteral("Badge_Verified") : QStringLiteral("Badge_Not_Verified"));
}

QColor VerificationBadge::textColor() const
{
    // Dark enough to read on the light screens the badge sits on.
    return m_verified ? QColor(0x1E, 0x7B, 0x45) : QColor(0xB4, 0x53, 0x09);
}

QSize VerificationBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The pixmap's size is in device pixels; dividing by its ratio gives the logical size, so
    // 40x40 at ratio 2 becomes 20x20.
    const QSizeF image = m_image.isNull() ? QSizeF() : QSizeF(m_image.size()) / m_image.devicePixelRatio();
    // Example: gap 6, a 20-wide icon, gap 4, 50-wide text and 2 spare pixels give 82; without an
    // icon the image gap is dropped as well.
    const int width = leadingGap + int(std::ceil(image.width())) + (image.isEmpty() ? 0 : imageTextGap)
                      + metrics.horizontalAdvance(text()) + 2;
    // At least 20 high, or as tall as the taller of the font and the icon.
    const int height = std::max({badgeMinHeight, metrics.height(), int(std::ceil(image.height()))});
    return {width, height};
}

void VerificationBadge::refresh()
{
    m_image = UIImage::named(imageName());
    setAccessibleName(text());
    // A fixed size: text fields lay their side views out by their size.
    setFixedSize(sizeHint());
    update();
}

void VerificationBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal x = leadingGap;
    if (!m_image.isNull()) {
        const QSizeF size = QSizeF(m_image.size()) / m_image.devicePixelRatio();
        // In right-to-left the icon sits at the right edge, leadingGap in from it.
        const qreal left = rtl ? width() - leadingGap - size.width() : leadingGap;
        painter.drawPixmap(QRectF(QPointF(left, (height() - size.height()) / 2.0), size), m_image, m_image.rect());
        x += size.width() + imageTextGap;
    }
    // Drawn in its own colours whether or not the badge is enabled.
    painter.setPen(textColor());
    // The text box keeps the same width; in right-to-left it starts at 0, so its right edge stops
    // just short of the icon.
    const QRectF textArea = rtl ? QRectF(0, 0, width() - x, height()) : QRectF(x, 0, width() - x, height());
    painter.drawText(textArea, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter), text());
}

void VerificationBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A font change alters the text's width and a language change its localised wording; both need
    // a new size and name.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        refresh();
}
