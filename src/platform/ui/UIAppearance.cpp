/*
 * Holds a single appearance object, made on first use. Each setter stores its value and emits
 * changed, even when the value is the same as before.
 */
#include "platform/ui/UIAppearance.h"

UIAppearance *UIAppearance::instance()
{
    // A function-local static is built once, on the first call, and is never parented or deleted
    // by this code.
    static UIAppearance appearance;
    return &appearance;
}

void UIAppearance::setNavigationBarTintColor(const QColor &color) { m_barTint = color; emit changed(); }
void UIAppearance::setNavigationBarTitleColor(const QColor &color) { m_titleColor = color; emit changed(); }
void UIAppearance::setNavigationBarItemTintColor(const QColor &color) { m_barItemTint = color; emit changed(); }
void UIAppearance::setBarButtonItemTintColor(const QColor &color) { m_buttonTint = color; emit changed(); }
void UIAppearance::setNavigationBarTranslucent(bool translucent) { m_translucent = translucent; emit changed(); }
