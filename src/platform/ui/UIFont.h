#pragma once

#include <QFont>

// The system font at a size in points; a point is one logical pixel here, as
// the screens' frames are.
namespace UIFont {

[[nodiscard]] QFont systemFont(qreal size);
[[nodiscard]] QFont boldSystemFont(qreal size);

} // namespace UIFont
