/*
 * Draws the underline as a named sublayer of the field's view layer and redraws it on every
 * resize, so it follows the field's width and bottom edge.
 */
#include "kit/MVUITextField.h"

#include "kit/AppColors.h"
#include "platform/ui/ViewLayer.h"

MVUITextField::MVUITextField(QWidget *parent)
    : UITextField(parent)
{
    setFrame(false);
}

void MVUITextField::makeBottomBorderOrange()
{
    ViewLayer *layer = ViewLayer::of(this);
    LayerItem line;
    line.name = QString::fromLatin1(lineLayerName);
    line.borderColor = AppColors::appThemeColor();
    // Reaches below the field; clipped, only its top border shows.
    line.frame = QRectF(0, height() - 2.0, width(), height());
    line.borderWidth = 2.0;
    // Replacing the last layer of that name keeps a single line, however often the field resizes.
    const qsizetype existing = layer->lastIndexOfSublayer(line.name);
    if (existing >= 0)
        layer->replaceSublayerAt(existing, line);
    else
        layer->addSublayer(line);
    layer->setMasksToBounds(true);
}

void MVUITextField::resizeEvent(QResizeEvent *event)
{
    UITextField::resizeEvent(event);
    makeBottomBorderOrange();
}
