#include "platform/controls/UISwitch.h"

#include <QPainter>
#include <QPainterPath>

UISwitch::UISwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { emit valueChanged(); });
}

void UISwitch::setOn(bool on, bool animated)
{
    Q_UNUSED(animated)
    const QSignalBlocker blocker(this);
    setChecked(on);
    update();
}

QSize UISwitch::sizeHint() const
{
    return {51, 31};
}

void UISwitch::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2.0;
    const QColor on(76, 217, 100);
    painter.setPen(QPen(isOn() ? on : QColor(229, 229, 234), 1.5));
    painter.setBrush(isOn() ? on : QColor(Qt::white));
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4.0;
    const qreal x = isOn() ? track.right() - knob - 2.0 : track.left() + 2.0;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
}
