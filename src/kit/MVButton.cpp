/*
 * Gives the themed button its looks by setting its view layer and title colour. Each look turns
 * clipping on and sets both the background and border colours, so one button can switch between
 * looks any number of times.
 */
#include "kit/MVButton.h"

#include "kit/AppColors.h"
#include "platform/ui/ViewLayer.h"

MVButton::MVButton(QWidget *parent)
    : UIButton(parent)
{
}

// The border width is left as it is, so after deSelected() it stays at 1 point.
void MVButton::setSelected()
{
    ViewLayer *layer = ViewLayer::of(this);
    layer->setMasksToBounds(true);
    layer->setBackgroundColor(AppColors::appThemeSelectedColor());
    layer->setBorderColor(AppColors::appThemeSelectedColor());
    setTitleColor(Qt::white, State::Normal);
}

void MVButton::deSelected()
{
    ViewLayer *layer = ViewLayer::of(this);
    layer->setMasksToBounds(true);
    layer->setBorderWidth(1.0);
    layer->setBorderColor(AppColors::appThemeSelectedColor());
    layer->setBackgroundColor(Qt::white);
    setTitleColor(AppColors::appThemeColor(), State::Normal);
}

void MVButton::setCornerRadius()
{
    // Example: a 44-point-tall button gets a radius of 22, which makes a pill shape.
    ViewLayer::of(this)->setCornerRadius(height() / 2.0);
}

void MVButton::disabled()
{
    applyDisabledLook(0.7);
}

void MVButton::disabledTheme()
{
    applyDisabledLook(1.0);
}

void MVButton::applyDisabledLook(qreal backgroundAlpha)
{
    ViewLayer *layer = ViewLayer::of(this);
    layer->setMasksToBounds(true);
    layer->setBorderWidth(1.0);
    layer->setBorderColor(AppColors::appThemeDisabledColor());
    layer->setBackgroundColor(AppColors::withAlpha(AppColors::appThemeDisabledColor(), backgroundAlpha));
    setTitleColor(Qt::white, State::Normal);
}
