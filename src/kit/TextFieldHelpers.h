#pragma once

#include <QString>

class QWidget;
class UIButton;
class UITextField;

// Helpers every text field of the app can use.
namespace TextFieldHelpers {

// A thin rounded frame: theme colour 1.5 while selected, light grey 1.0
// otherwise; corner radius 3. On a field or on the row holding it.
void addLayer(QWidget *view, bool isSelected);
// A new 30 × 24 view with the named icon at its own size in the top-left
// corner, to be set as a field's left view.
[[nodiscard]] QWidget *getLeftImageView(const QString &imageName);
// The same, with the view named after the icon it shows.
[[nodiscard]] QWidget *getNamedLeftImageView(const QString &imageName);
// Puts eyeButton (a screen keeps one for its password field) into a new
// 24 × 24 container to be set as the field's right view: a closed eye, an
// open one while selected. Connecting its press is the caller's part.
[[nodiscard]] QWidget *getRightView(UIButton *eyeButton, bool isSelected);
// The eye was pressed: it flips, and the password shows while it is open.
void eyeButtonPressed(UIButton *eyeButton, const UIButton *sender, UITextField *passwordField);
// The digit filter of the phone and code fields, for a proposed change with
// the field's text already changed (see UITextFieldDelegate): accepted when
// that text has at most maxLength characters and the replacement holds
// nothing but "0123456789". A paste is accepted or refused whole; a deletion
// passes the digit test.
[[nodiscard]] bool acceptsDigitsChange(const UITextField *field, const QString &replacement, int maxLength);
// Blank margins as always-shown left / right views.
void setLeftPaddingPoints(UITextField *field, qreal width);
void setRightPaddingPoints(UITextField *field, qreal width);

} // namespace TextFieldHelpers
