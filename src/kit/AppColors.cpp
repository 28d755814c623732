/*
 * Turns theme entries into colours and converts colours to and from hex text. The named accessors
 * look a key up in MVThemeHandler::appTheme() and parse its value with fromHexString, which reads
 * leading hex digits as 0xRRGGBB and always gives an opaque colour. Going back, toHexString and
 * the component getters truncate each 0–1 channel to 0–255, while rgb and rgba take 0–255 channels
 * and a 0–1 alpha, clamped.
 */
#include "kit/AppColors.h"

#include "kit/MVThemeHandler.h"
#include "kit/StringHelpers.h"

#include <cmath>

namespace {

// Truncates rather than rounds, so 0.999 gives 254.
int truncatedChannel(qreal component)
{
    // Colours keep 16 bits per channel; the epsilon keeps n/255 at n.
    return int(std::floor(component * 255.0 + 1e-6));
}

} // namespace

QColor AppColors::themeColor(const QString &key)
{
    return fromHexString(MVThemeHandler::appTheme().value(key).toString());
}

QColor AppColors::appTransparencyBG() { return themeColor(QStringLiteral("appTransparencyColor")); }
QColor AppColors::appThemeColor() { return themeColor(QStringLiteral("appThemeColor")); }
QColor AppColors::appThemeSelectedColor() { return themeColor(QStringLiteral("appThemeSelectedColor")); }
QColor AppColors::appThemeDisabledColor() { return themeColor(QStringLiteral("appThemeDisabledColor")); }
QColor AppColors::appTitleColor() { return themeColor(QStringLiteral("appTitleColor")); }
QColor AppColors::appBodyColor() { return themeColor(QStringLiteral("appBodyColor")); }
QColor AppColors::appSubTitleColor() { return themeColor(QStringLiteral("appSubTitleColor")); }
QColor AppColors::appPlaceHolderColor() { return themeColor(QStringLiteral("appPlaceHolderColor")); }
QColor AppColors::DateViewBGColor() { return themeColor(QStringLiteral("DateViewBGColor")); }
QColor AppColors::appStrokeColor() { return themeColor(QStringLiteral("appStrokeColor")); }
QColor AppColors::appLightGreyColor() { return themeColor(QStringLiteral("appLightGreyColor")); }
QColor AppColors::appGreyTextColor() { return themeColor(QStringLiteral("appGreyTextColor")); }
QColor AppColors::myOrderBottomBar() { return themeColor(QStringLiteral("myOrderBottomBar")); }
QColor AppColors::myOrderBG() { return themeColor(QStringLiteral("myOrderBG")); }
// Reads the appOrangeColor entry, not a key named after the accessor.
QColor AppColors::orderStatusColor() { return themeColor(QStringLiteral("appOrangeColor")); }
QColor AppColors::screenBG() { return themeColor(QStringLiteral("screenBG")); }

QColor AppColors::fromHexString(const QString &hexString)
{
    // Upper-casing lets one check cover both 0x and 0X, and lets the digit test below take a–f.
    QString text = StringHelpers::trimmed(hexString).toUpper();
    if (text.startsWith(u'#'))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("0X")))
        text.remove(0, 2);
    // The scanner skips white space and takes an optional 0x of its own.
    text = StringHelpers::trimmed(text);
    // A second 0X prefix is removed only before a hex digit, so 0x0xFF reads as FF while 0XG stays
    // and parses as 0.
    if (text.startsWith(QLatin1String("0X")) && text.size() > 2 && isxdigit(text.at(2).toLatin1()))
        text.remove(0, 2);

    quint64 value = 0;
    bool overflow = false;
    for (const QChar ch : std::as_const(text)) {
        const char c = ch.toLatin1();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        // Parsing stops at the first non-hex character, so FF88ZZ reads as 0xFF88, giving green
        // 255 and blue 136.
        if (digit < 0)
            break;
        // More than eight digits saturate to 0xFFFFFFFF, which comes out white.
        if (!overflow) {
            value = value * 16 + quint64(digit);
            if (value > 0xFFFFFFFFull)
                overflow = true;
        }
    }
    const quint32 v = overflow ? 0xFFFFFFFFu : quint32(value);
    // Only the low 24 bits make the colour: 80FF8800 gives red 255, green 136, blue 0, its top
    // byte ignored.
    const int r = int((v >> 16) & 0xFF);
    const int g = int((v >> 8) & 0xFF);
    const int b = int(v & 0xFF);
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), 1.0f);
}

QString AppColors::toHexString(const QColor &color)
{
    const QColor rgbColor = color.toRgb();
    // An invalid colour writes as #000000; alpha is never written.
    const int r = rgbColor.isValid() ? truncatedChannel(rgbColor.redF()) : 0;
    const int g = rgbColor.isValid() ? truncatedChannel(rgbColor.greenF()) : 0;
    const int b = rgbColor.isValid() ? truncatedChannel(rgbColor.blueF()) : 0;
    const int value = (r << 16) | (g << 8) | b;
    return QStringLiteral("#") + QStringLiteral("%1").arg(value, 6, 16, QLatin1Char('0')).toLower();
}

QColor AppColors::rgb(qreal r, qreal g, qreal b)
{
    return rgba(r, g, b, 1.0);
}

QColor AppColors::rgba(qreal r, qreal g, qreal b, qreal a)
{
    auto clamp = [](qreal v) { return float(std::clamp(v, 0.0, 1.0)); };
    // Each channel is divided by 255 and clamped, so rgba(300, -5, 128, 2) gives red 1.0, green 0
    // and blue about 0.5 with full alpha.
    return QColor::fromRgbF(clamp(r / 255.0), clamp(g / 255.0), clamp(b / 255.0), clamp(a));
}

QColor AppColors::Gray(qreal gray) { return rgb(gray, gray, gray); }
QColor AppColors::Gray(qreal gray, qreal alpha) { return rgba(gray, gray, gray, alpha); }

int AppColors::redComponent(const QColor &color) { return color.isValid() ? truncatedChannel(color.toRgb().redF()) : 0; }
int AppColors::greenComponent(const QColor &color) { return color.isValid() ? truncatedChannel(color.toRgb().greenF()) : 0; }
int AppColors::blueComponent(const QColor &color) { return color.isValid() ? truncatedChannel(color.toRgb().blueF()) : 0; }

int AppColors::alpha(const QColor &color)
{
    // Flooring the 0–1 alpha gives 1 only when fully opaque: an alpha of 0.5 yields 0.
    return color.isValid() ? int(std::floor(color.alphaF() + 1e-9)) : 0;
}

QColor AppColors::lightGray()
{
    // Each channel is 2/3, about 170 of 255.
    return QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 1.0f);
}

QColor AppColors::withAlpha(const QColor &color, qreal alpha)
{
    QColor result = color;
    result.setAlphaF(float(alpha));
    return result;
}
