#pragma once

#include <QString>

class QWidget;
class UITextField;

// Helpers every text field of the app can use.
namespace TextFieldHelpers {

// A thin rounded frame: theme colour 1.5 while selected, light grey 1.0
// otherwise; corner radius 3.
void addLayer(UITextField *field, bool isSelected);
// A new 30 × 24 view with the named icon at its own size in the top-left
// corner, to be set as a field's left view.
[[nodiscard]] QWidget *getLeftImageView(const QString &imageName);
// Blank margins as always-shown left / right views.
void setLeftPaddingPoints(UITextField *field, qreal width);
void setRightPaddingPoints(UITextField *field, qreal width);

} // namespace TextFieldHelpers
