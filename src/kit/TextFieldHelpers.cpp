/*
 * Builds the decorations of the app's text fields: a border that follows selection, a left icon
 * view, a password eye button in a right view, and blank padding views. It also holds a digit
 * filter for proposed edits. getRightView sets the eye's state and its screen-reader name, and
 * eyeButtonPressed flips the state and renames it. It also sets the field's secure entry, so the
 * three stay in step. The views are created without a parent and handed to a field by the caller.
 */
#include "kit/TextFieldHelpers.h"

#include "kit/AppColors.h"
#include "kit/StringHelpers.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"

#include <QLabel>

#include <algorithm>

namespace TextFieldHelpers {

void addLayer(QWidget *view, bool isSelected)
{
    // A null view is left alone.
    if (!view)
        return;
    ViewLayer *layer = ViewLayer::of(view);
    layer->setBorderColor(isSelected ? AppColors::appThemeColor() : AppColors::lightGray());
    layer->setBorderWidth(isSelected ? 1.5 : 1.0);
    layer->setCornerRadius(3.0);
}

namespace {

// A screen reader names the icon by what a press does.
void nameEyeButton(UIButton *eyeButton)
{
    eyeButton->setAccessibleName(StringHelpers::localized(
        eyeButton->isSelectedState() ? QStringLiteral("Hide_Password") : QStringLiteral("Show_Password")));
}

} // namespace

QWidget *getLeftImageView(const QString &imageName)
{
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("leftImageView"));
    container->setGeometry(0, 0, 30, 24);
    container->setFixedSize(30, 24);
    auto *imageView = new QLabel(container);
    imageView->setObjectName(QStringLiteral("leftImage"));
    const QPixmap image = UIImage::named(imageName);
    imageView->setPixmap(image);
    imageView->setAlignment(Qt::AlignCenter);
    // Logical size is the pixel size divided by the device pixel ratio. For example, a 48 × 48
    // pixmap at ratio 2 is placed as 24 × 24. A missing image gives 0 × 0.
    const QSize size = image.isNull() ? QSize(0, 0) : (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
    imageView->setGeometry(0, 0, size.width(), size.height());
    return container;
}

QWidget *getNamedLeftImageView(const QString &imageName)
{
    QWidget *container = getLeftImageView(imageName);
    // Replaces "leftImageView" with the icon's name; everything else is as getLeftImageView built
    // it.
    container->setObjectName(imageName);
    return container;
}

QWidget *getRightView(UIButton *eyeButton, bool isSelected)
{
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("eyeContainer"));
    container->setFixedSize(24, 24);
    // The container becomes the button's parent, so deleting the container also deletes the
    // screen's eye button.
    eyeButton->setParent(container);
    eyeButton->setGeometry(0, 0, 24, 24);
    eyeButton->setFixedSize(24, 24);
    eyeButton->setImage(UIImage::named(QStringLiteral("ic_password_eye")), UIButton::State::Normal);
    eyeButton->setImage(UIImage::named(QStringLiteral("ic_password_eye_sel")), UIButton::State::Selected);
    eyeButton->setSelectedState(isSelected);
    // Named after the state is set, so the name matches the press that will follow.
    nameEyeButton(eyeButton);
    // Reached by Tab after its field; a click leaves the keyboard in the field.
    eyeButton->setFocusPolicy(Qt::TabFocus);
    // setParent leaves a widget hidden, so the button is shown again here.
    eyeButton->show();
    return container;
}

void eyeButtonPressed(UIButton *eyeButton, const UIButton *sender, UITextField *passwordField)
{
    // The new state is the inverse of sender's state, not eyeButton's own state.
    eyeButton->setSelectedState(!sender->isSelectedState());
    nameEyeButton(eyeButton);
    // Secure entry is on while the eye is closed; a selected eye shows the password.
    passwordField->setSecureTextEntry(!eyeButton->isSelectedState());
}

bool acceptsDigitsChange(const UITextField *field, const QString &replacement, int maxLength)
{
    // Length is counted in user-perceived characters; a null field refuses. With maxLength 10, a
    // field now holding 11 characters refuses whatever the replacement.
    if (!field || StringHelpers::length(field->text()) > maxLength)
        return false;
    // Only the ASCII digits: a keyboard's other digits (Arabic-Indic, full
    // width) would reach the server as characters it does not read.
    return std::all_of(replacement.cbegin(), replacement.cend(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

namespace {

QWidget *blankView(UITextField *field, qreal width)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("paddingView"));
    // Takes the field's height at call time; a later change of the field's height does not resize
    // this view.
    view->resize(int(width), field->height());
    return view;
}

} // namespace

void setLeftPaddingPoints(UITextField *field, qreal width)
{
    if (!field)
        return;
    // Each call replaces the left view with a new blank one.
    field->setLeftView(blankView(field, width));
    field->setLeftViewMode(UITextField::ViewMode::Always);
}

void setRightPaddingPoints(UITextField *field, qreal width)
{
    if (!field)
        return;
    field->setRightView(blankView(field, width));
    field->setRightViewMode(UITextField::ViewMode::Always);
}

} // namespace TextFieldHelpers
