#pragma once

#include <QString>

class QLabel;
class QWidget;
class UILabel;

// The building blocks of the summary rows' layouts.
namespace SummaryCellViews {

// A label in the system font of size points, bold or not, named objectName.
[[nodiscard]] UILabel *label(QWidget *parent, const QString &objectName, qreal size, bool bold = false);
// An image view: the image at its own size, centred, never scaled.
[[nodiscard]] QLabel *imageView(QWidget *parent, const QString &objectName);
// Shows the named bundle image in imageView; a name the bundle lacks leaves it empty.
void setImage(QLabel *imageView, const QString &imageName);

} // namespace SummaryCellViews
