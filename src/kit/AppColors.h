#pragma once

#include <QColor>
#include <QString>

// The app's colours: the sixteen theme colours read from the theme list
// (MVThemeHandler), and the colour helpers (hexadecimal text, 0-255
// components, greys, integer components).
class AppColors
{
public:
    // Theme colours: each call parses its key's text again.
    [[nodiscard]] static QColor appTransparencyBG();   // "appTransparencyColor"
    [[nodiscard]] static QColor appThemeColor();
    [[nodiscard]] static QColor appThemeSelectedColor();
    [[nodiscard]] static QColor appThemeDisabledColor();
    [[nodiscard]] static QColor appTitleColor();
    [[nodiscard]] static QColor appBodyColor();
    [[nodiscard]] static QColor appSubTitleColor();
    [[nodiscard]] static QColor appPlaceHolderColor();
    [[nodiscard]] static QColor DateViewBGColor();
    [[nodiscard]] static QColor appStrokeColor();
    [[nodiscard]] static QColor appLightGreyColor();
    [[nodiscard]] static QColor appGreyTextColor();
    [[nodiscard]] static QColor myOrderBottomBar();
    [[nodiscard]] static QColor myOrderBG();
    [[nodiscard]] static QColor orderStatusColor();    // "appOrangeColor"
    [[nodiscard]] static QColor screenBG();

    // "#RRGGBB", "RRGGBB", "0xRRGGBB" (any case, surrounding white space
    // ignored); opaque black when no hexadecimal digit follows the prefix.
    [[nodiscard]] static QColor fromHexString(const QString &hexString);
    // "#" and at least six lower-case digits; channels truncated, not rounded.
    [[nodiscard]] static QString toHexString(const QColor &color);
    // Components 0-255; alpha 0-1 passed through.
    [[nodiscard]] static QColor rgb(qreal r, qreal g, qreal b);
    [[nodiscard]] static QColor rgba(qreal r, qreal g, qreal b, qreal a);
    [[nodiscard]] static QColor Gray(qreal gray);
    [[nodiscard]] static QColor Gray(qreal gray, qreal alpha);
    [[nodiscard]] static int redComponent(const QColor &color);
    [[nodiscard]] static int greenComponent(const QColor &color);
    [[nodiscard]] static int blueComponent(const QColor &color);
    // Truncated, not scaled: 1 for opaque, 0 for any translucent colour.
    [[nodiscard]] static int alpha(const QColor &color);

    // The platform's light grey (white 2/3).
    [[nodiscard]] static QColor lightGray();
    // color with its alpha component replaced.
    [[nodiscard]] static QColor withAlpha(const QColor &color, qreal alpha);

    // The colour under key of the loaded theme.
    [[nodiscard]] static QColor themeColor(const QString &key);
};
