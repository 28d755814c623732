#include "platform/ui/UILabel.h"

#include "platform/ui/ViewLayer.h"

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
