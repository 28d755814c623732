#include "kit/TextFieldHelpers.h"

#include "kit/AppColors.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/ViewLayer.h"

#include <QLabel>

namespace TextFieldHelpers {

void addLayer(UITextField *field, bool isSelected)
{
    if (!field)
        return;
    ViewLayer *layer = ViewLayer::of(field);
    layer->setBorderColor(isSelected ? AppColors::appThemeColor() : AppColors::lightGray());
    layer->setBorderWidth(isSelected ? 1.5 : 1.0);
    layer->setCornerRadius(3.0);
}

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
    const QSize size = image.isNull() ? QSize(0, 0) : (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
    imageView->setGeometry(0, 0, size.width(), size.height());
    return container;
}

namespace {

QWidget *blankView(UITextField *field, qreal width)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("paddingView"));
    view->resize(int(width), field->height());
    return view;
}

} // namespace

void setLeftPaddingPoints(UITextField *field, qreal width)
{
    if (!field)
        return;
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
