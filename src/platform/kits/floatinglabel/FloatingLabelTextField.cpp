#include "platform/kits/floatinglabel/FloatingLabelTextField.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int titleGap = 2;        // between the title and the text line
constexpr int lineGap = 3;         // between the text line and the bottom line
constexpr int titleAnimationMs = 150;
constexpr int textIndent = 2;      // QLineEdit's own space before the text
constexpr qreal titleRise = 6.0;   // how far the title travels as it floats up

// The default title font: the field's font at four fifths of its size.
QFont smallerFont(const QFont &font)
{
    QFont smaller = font;
    if (font.pointSizeF() > 0)
        smaller.setPointSizeF(font.pointSizeF() * 0.8);
    else if (font.pixelSize() > 0)
        smaller.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * 0.8))));
    return smaller;
}

} // namespace

FloatingLabelTextField::FloatingLabelTextField(QWidget *parent)
    : UITextField(parent)
    , m_titleColor(0x8E, 0x8E, 0x93)
    , m_selectedTitleColor(0x00, 0x7A, 0xFF)
    , m_lineColor(0xC7, 0xC7, 0xCC)
    , m_selectedLineColor(0x00, 0x7A, 0xFF)
    , m_tintColor(0x00, 0x7A, 0xFF)
    , m_placeholderColor(palette().color(QPalette::Active, QPalette::PlaceholderText))
{
    setFrame(false);
    m_titleFont = smallerFont(font());

    m_titleAnimation = new QVariantAnimation(this);
    m_titleAnimation->setDuration(titleAnimationMs);
    m_titleAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_titleAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_titleProgress = value.toReal();
        update();
    });

    connect(this, &QLineEdit::textChanged, this, [this] {
        showStartUnlessEditing();
        updateLook(false);
    });
    connect(this, &UITextField::editingDidBegin, this, [this] { updateLook(true); });
    connect(this, &UITextField::editingDidEnd, this, [this] {
        showStartUnlessEditing();
        updateLook(true);
    });

    applyPalette();
    updateMargins();
    updateLook(false);
}

FloatingLabelTextField::~FloatingLabelTextField() = default;

void FloatingLabelTextField::setTitle(const QString &title)
{
    const QString before = shownTitle();
    m_title = title;
    // Screen readers hear the title unless the screen named the field itself.
    if (accessibleName().isEmpty() || accessibleName() == before)
        setAccessibleName(shownTitle());
    update();
}

QString FloatingLabelTextField::title() const
{
    return m_title;
}

QString FloatingLabelTextField::shownTitle() const
{
    return m_title.isEmpty() ? placeholderText() : m_title;
}

void FloatingLabelTextField::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void FloatingLabelTextField::setSelectedTitleColor(const QColor &color)
{
    m_selectedTitleColor = color;
    update();
}

void FloatingLabelTextField::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    m_titleFontSet = true;
    updateMargins();
    update();
}

void FloatingLabelTextField::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}

void FloatingLabelTextField::setSelectedLineColor(const QColor &color)
{
    m_selectedLineColor = color;
    update();
}

void FloatingLabelTextField::setLineHeight(qreal height)
{
    m_lineHeight = std::max<qreal>(0.0, height);
    updateMargins();
    update();
}

void FloatingLabelTextField::setSelectedLineHeight(qreal height)
{
    m_selectedLineHeight = std::max<qreal>(0.0, height);
    updateMargins();
    update();
}

void FloatingLabelTextField::setTintColor(const QColor &color)
{
    m_tintColor = color;
    applyPalette();
}

void FloatingLabelTextField::setPlaceholderColor(const QColor &color)
{
    m_placeholderColor = color;
    applyPalette();
}

bool FloatingLabelTextField::isShowingSelectedLook() const
{
    return isEnabled() && isEditing();
}

QColor FloatingLabelTextField::currentTitleColor() const
{
    return isShowingSelectedLook() ? m_selectedTitleColor : m_titleColor;
}

QColor FloatingLabelTextField::currentLineColor() const
{
    return isShowingSelectedLook() ? m_selectedLineColor : m_lineColor;
}

qreal FloatingLabelTextField::currentLineHeight() const
{
    return isShowingSelectedLook() ? m_selectedLineHeight : m_lineHeight;
}

int FloatingLabelTextField::titleAreaHeight() const
{
    return QFontMetrics(m_titleFont).height() + titleGap;
}

int FloatingLabelTextField::lineAreaHeight() const
{
    return int(std::ceil(std::max(m_lineHeight, m_selectedLineHeight))) + lineGap;
}

void FloatingLabelTextField::updateMargins()
{
    // The text line sits between the title above and the line below; the
    // side views are laid out in the same band (UITextField uses the
    // contents rectangle).
    setContentsMargins(0, titleAreaHeight(), 0, lineAreaHeight());
    updateGeometry();
}

void FloatingLabelTextField::applyPalette()
{
    m_applyingPalette = true;
    QPalette pal = palette();
    // Transparent: the field lies on its screen's background.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, m_tintColor);
    // Read-only, not faded: a disabled field draws its text as an enabled one.
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    // The risen title stands in for the placeholder.
    pal.setColor(QPalette::PlaceholderText, m_titleVisible ? QColor(Qt::transparent) : m_placeholderColor);
    setPalette(pal);
    m_applyingPalette = false;
}

void FloatingLabelTextField::showStartUnlessEditing()
{
    // A long text that is not being edited shows its beginning (the start of
    // an e-mail address, not its end), as the cursor would otherwise leave it.
    if (!isEditing())
        setCursorPosition(0);
}

void FloatingLabelTextField::updateLook(bool animated)
{
    const bool visible = !text().isEmpty() || isEditing();
    if (visible != m_titleVisible) {
        m_titleVisible = visible;
        applyPalette();
        const qreal target = visible ? 1.0 : 0.0;
        m_titleAnimation->stop();
        if (animated && isVisible()) {
            m_titleAnimation->setStartValue(m_titleProgress);
            m_titleAnimation->setEndValue(target);
            m_titleAnimation->start();
        } else {
            m_titleProgress = target;
        }
    }
    update();
}

QSize FloatingLabelTextField::sizeHint() const
{
    QSize hint = UITextField::sizeHint();
    // Side views taller than the text line widen the band between title and line.
    int side = 0;
    if (leftView() && leftViewMode() != ViewMode::Never)
        side = std::max(side, leftView()->height());
    if (rightView() && rightViewMode() != ViewMode::Never)
        side = std::max(side, rightView()->height());
    const QMargins margins = contentsMargins();
    hint.setHeight(std::max(hint.height(), margins.top() + side + margins.bottom()));
    return hint;
}

QSize FloatingLabelTextField::minimumSizeHint() const
{
    QSize hint = UITextField::minimumSizeHint();
    hint.setHeight(std::max(hint.height(), sizeHint().height()));
    return hint;
}

void FloatingLabelTextField::paintEvent(QPaintEvent *event)
{
    UITextField::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal line = currentLineHeight();
    if (line > 0.0)
        painter.fillRect(QRectF(0, height() - line, width(), line), currentLineColor());

    const QString title = shownTitle();
    if (m_titleProgress <= 0.0 || title.isEmpty())
        return;
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor color = currentTitleColor();
    color.setAlphaF(color.alphaF() * m_titleProgress);
    painter.setPen(color);
    painter.setFont(m_titleFont);
    const QFontMetrics metrics(m_titleFont);
    const qreal y = (1.0 - m_titleProgress) * titleRise;
    // Above the first character of the text.
    const QRectF area(textIndent, y, width() - 2 * textIndent, metrics.height());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(area, int(align), metrics.elidedText(title, Qt::ElideRight, int(area.width())));
}

void FloatingLabelTextField::changeEvent(QEvent *event)
{
    UITextField::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
        if (!m_applyingPalette) {
            // A colour set through the palette (UITextField::setPlaceholder,
            // setTextColor) becomes the field's own.
            const QColor placeholder = palette().color(QPalette::Active, QPalette::PlaceholderText);
            if (placeholder.alpha() != 0)
                m_placeholderColor = placeholder;
            applyPalette();
        }
        break;
    case QEvent::FontChange:
        if (!m_titleFontSet)
            m_titleFont = smallerFont(font());
        updateMargins();
        break;
    case QEvent::EnabledChange:
        update();
        break;
    default:
        break;
    }
}
