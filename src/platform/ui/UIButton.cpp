/*
 * Draws a flat button whose title, title colour and image can each differ by state, kept in maps
 * keyed by the state's int. currentState picks the state from disabled, then pressed, then
 * selected, and the getters fall back to the Normal entry when a state has none of its own.
 * sizeHint and paintEvent both place the image, a 4-pixel gap and the title, centred across the
 * width. minimumSizeHint takes the widest content of any state, so the button does not shrink
 * below what one of its states draws.
 */
#include "platform/ui/UIButton.h"

#include "platform/ui/Accessibility.h"

#include <QEvent>
#include <QPainter>

UIButton::UIButton(QWidget *parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The padding of sizeHint() is room to spare, not room required: in a
    // narrow row the button gives it up before its title would be cut.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    // Only Normal gets a colour here. Disabled and Highlighted take theirs from it unless they are
    // given their own.
    m_titleColors.insert(int(State::Normal), QColor(0x00, 0x7A, 0xFF));
}

void UIButton::setTitle(const QString &title, State state)
{
    m_titles.insert(int(state), title);
    // Only the Normal title becomes QPushButton's text.
    if (state == State::Normal)
        setText(title);
    updateGeometry();
    update();
}

QString UIButton::title(State state) const
{
    if (m_titles.contains(int(state)))
        return m_titles.value(int(state));
    return m_titles.value(int(State::Normal));
}

void UIButton::setTitleColor(const QColor &color, State state)
{
    m_titleColors.insert(int(state), color);
    update();
}

QColor UIButton::titleColor(State state) const
{
    if (m_titleColors.contains(int(state)))
        return m_titleColors.value(int(state));
    QColor color = m_titleColors.value(int(State::Normal));
    // A Disabled state with no colour of its own uses the Normal colour at half its alpha: opaque
    // blue becomes alpha 0.5.
    if (state == State::Disabled)
        color.setAlphaF(color.alphaF() * 0.5);
    return color;
}

void UIButton::setImage(const QPixmap &image, State state)
{
    m_images.insert(int(state), image);
    updateGeometry();
    update();
}

QPixmap UIButton::image(State state) const
{
    if (m_images.contains(int(state)))
        return m_images.value(int(state));
    return m_images.value(int(State::Normal));
}

void UIButton::setSelectedState(bool selected)
{
    // Repaints every time, but tells accessibility only when the selection actually changed.
    const bool changed = m_selected != selected;
    m_selected = selected;
    update();
    if (changed)
        Accessibility::choiceChanged(this);
}

UIButton::State UIButton::currentState() const
{
    // The checks run in order of priority: a disabled, selected button draws as Disabled.
    if (!isEnabled())
        return State::Disabled;
    if (isDown())
        return State::Highlighted;
    if (m_selected)
        return State::Selected;
    return State::Normal;
}

QSize UIButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QPixmap img = image(State::Normal);
    const int textWidth = metrics.horizontalAdvance(title(State::Normal));
    // Example: a 60-pixel title with an image 40 device pixels wide at ratio 2 gives 60 + 20 + 4 +
    // 24 = 108. The height is the larger of the font height and the image height, plus 16, and
    // never less than 30.
    const int width = textWidth + (img.isNull() ? 0 : img.width() / img.devicePixelRatio() + 4) + 24;
    const int height = std::max(metrics.height(), img.isNull() ? 0 : int(img.height() / img.devicePixelRatio())) + 16;
    return {width, std::max(height, 30)};
}

QSize UIButton::minimumSizeHint() const
{
    // The widest title and image any state shows, with a hair of room.
    const QFontMetrics metrics(font());
    int content = 0;
    for (State state : {State::Normal, State::Highlighted, State::Disabled, State::Selected}) {
        const QPixmap img = image(state);
        const QString text = title(state);
        const int imageWidth = img.isNull() ? 0 : int(img.width() / img.devicePixelRatio());
        const int gap = (!img.isNull() && !text.isEmpty()) ? 4 : 0;
        // The 4-pixel gap counts only when a state shows both an image and a title, as in
        // paintEvent.
        content = std::max(content, imageWidth + gap + (text.isEmpty() ? 0 : metrics.horizontalAdvance(text)));
    }
    return {content + 4, sizeHint().height()};
}

void UIButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const State state = currentState();
    const QPixmap img = image(state);
    const QString text = title(state);
    QColor color = titleColor(state);
    // A pressed button with no colour of its own draws at 60% of the alpha that titleColor
    // returns.
    if (state == State::Highlighted && !m_titleColors.contains(int(State::Highlighted)))
        color.setAlphaF(color.alphaF() * 0.6);

    const QFontMetrics metrics(font());
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    const QSizeF imgSize = img.isNull() ? QSizeF() : QSizeF(img.size()) / img.devicePixelRatio();
    const qreal gap = (!img.isNull() && !text.isEmpty()) ? 4.0 : 0.0;
    const qreal total = imgSize.width() + gap + textWidth;
    // Centres the content: a 100-pixel button with 60 pixels of content starts at x 20. If the
    // button is narrower than its content, x goes negative.
    qreal x = (width() - total) / 2.0;
    if (!img.isNull()) {
        painter.drawPixmap(QRectF(QPointF(x, (height() - imgSize.height()) / 2.0), imgSize), img, img.rect());
        x += imgSize.width() + gap;
    }
    if (!text.isEmpty()) {
        painter.setPen(color);
        painter.setFont(font());
        // The extra pixel of width keeps rounding from cutting off the title's last glyph.
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}

void UIButton::changeEvent(QEvent *event)
{
    // Repaints when enabled changes, since the Disabled state has its own colour and title.
    if (event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}
