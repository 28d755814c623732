#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// Named images of the application bundle (":/images/…", SVG or PNG).
// A name may carry its ".png" extension; the lookup then also finds an SVG
// of the same base name.
class UIImage
{
public:
    // Path of the named image, or an empty string when the bundle has none.
    [[nodiscard]] static QString pathNamed(const QString &name);
    // The image at its natural size (SVGs at their view box), or a null pixmap.
    [[nodiscard]] static QPixmap named(const QString &name);
    // The image drawn in one colour, keeping its alpha (template rendering).
    [[nodiscard]] static QPixmap tinted(const QString &name, const QColor &color);
};
