/*
 * Draws an on/off switch as a checkable button and tells code-made changes from a person's:
 * setOn() raises m_settingFromCode around setChecked(), and the toggled() handler emits
 * valueChanged() only while that flag is down.
 */
#include "platform/controls/UISwitch.h"

#include <QPainter>
#include <QPainterPath>

#include <utility>

UISwitch::UISwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Every change of position but setOn's is a person's: a click or a key
    // goes through click(), a screen reader's toggle through toggle(), and
    // both end in toggled().
    connect(this, &QAbstractButton::toggled, this, [this] {
        if (!m_settingFromCode)
            emit valueChanged();
    });
}

void UISwitch::setOn(bool on, bool animated)
{
    Q_UNUSED(animated)
    const bool wasSettingFromCode = std::exchange(m_settingFromCode, true);
    setChecked(on);
    m_settingFromCode = wasSettingFromCode;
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

    // At the 51x31 hint the track is 49x29 with radius 14.5, and the 25-wide knob sits at x 3 when
    // off and x 23 when on.
    const qreal knob = track.height() - 4.0;
    const qreal x = isOn() ? track.right() - knob - 2.0 : track.left() + 2.0;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2.0, knob, knob));
}
