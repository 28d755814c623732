#include "kit/CancelOrderCommentsView.h"

CancelOrderCommentsView::CancelOrderCommentsView(const QRect &frame, QWidget *parent)
    : TextInputOverlay(frame,
                       {QStringLiteral("CancelOrderCommentsView"), QStringLiteral("Dismiss_Button"),
                        QStringLiteral("Cancel_Button"), QString(), QString(),
                        QStringLiteral("Cancel_Order_Reason")},
                       parent)
{
}

void CancelOrderCommentsView::notifyConfirm(const QString &inputText)
{
    if (CancelOrderCommentsViewDelegate *d = delegate())
        d->didSelectConfirm(inputText);
}

void CancelOrderCommentsView::notifyCancel()
{
    if (CancelOrderCommentsViewDelegate *d = delegate())
        d->didSelectCancel();
}
