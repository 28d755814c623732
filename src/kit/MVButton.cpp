#include "kit/MVButton.h"

#include "kit/AppColors.h"
#include "platform/ui/ViewLayer.h"

MVButton::MVButton(QWidget *parent)
    : UIButton(parent)
{
}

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
    ViewLayer::of(this)->setCornerRadius(height() / 2.0);
}

void MVButton::disabled()
{
    ViewLayer *layer = ViewLayer::of(this);
    layer->setMasksToBounds(true);
    layer->setBorderWidth(1.0);
    layer->setBorderColor(AppColors::appThemeDisabledColor());
    layer->setBackgroundColor(AppColors::withAlpha(AppColors::appThemeDisabledColor(), 0.7));
    setTitleColor(Qt::white, State::Normal);
}

void MVButton::disabledTheme()
{
    ViewLayer *layer = ViewLayer::of(this);
    layer->setMasksToBounds(true);
    layer->setBorderWidth(1.0);
    layer->setBorderColor(AppColors::appThemeDisabledColor());
    layer->setBackgroundColor(AppColors::appThemeDisabledColor());
    setTitleColor(Qt::white, State::Normal);
}
