/*
 * Builds fonts from the application's default font at a whole pixel size, regular or bold, the
 * bold one starting from the regular one.
 */
#include "platform/ui/UIFont.h"

#include <QApplication>

#include <cmath>

namespace UIFont {

QFont systemFont(qreal size)
{
    QFont font = QApplication::font();
    // Rounds to the nearest pixel and never goes below 1: 12.5 gives 13, 0.3 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setBold(false);
    return font;
}

QFont boldSystemFont(qreal size)
{
    QFont font = systemFont(size);
    font.setBold(true);
    return font;
}

} // namespace UIFont
