#include "core/CoordinateText.h"

#include <cmath>

QString coordinateText(double degrees)
{
    // Qt's 'g' keeps two exponent digits ("5e-05") and drops trailing zeros.
    QString text = QString::number(degrees, 'g', 15);
    if (std::isfinite(degrees) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}
