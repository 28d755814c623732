/*
 * Makes the labels and image views the summary rows lay out. Each is parented to the given widget,
 * so Qt deletes it along with that widget.
 */
#include "scenes/ScheduleOrderDetail/SummaryCellViews.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UILabel.h"

UILabel *SummaryCellViews::label(QWidget *parent, const QString &objectName, qreal size, bool bold)
{
    auto *label = new UILabel(parent);
    label->setObjectName(objectName);
    label->setFont(bold ? UIFont::boldSystemFont(size) : UIFont::systemFont(size));
    return label;
}

QLabel *SummaryCellViews::imageView(QWidget *parent, const QString &objectName)
{
    auto *view = new QLabel(parent);
    view->setObjectName(objectName);
    view->setAlignment(Qt::AlignCenter);
    view->setScaledContents(false);
    return view;
}

void SummaryCellViews::setImage(QLabel *imageView, const QString &imageName)
{
    const QPixmap image = UIImage::named(imageName);
    // Clearing on a missing image drops whatever pixmap the view showed before instead of leaving
    // it in place.
    if (image.isNull())
        imageView->clear();
    else
        imageView->setPixmap(image);
}
