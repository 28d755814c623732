/*
 * Fills TextInputOverlay's confirm and cancel hooks for the cancel-order dialog and passes the
 * outcome to a weakly held delegate. When made for a tracking number, it opens with the reason
 * kept for that number in CancelOrderReasons and records each confirmed reason there.
 */
#include "kit/CancelOrderCommentsView.h"

#include "core/CancelOrderReasons.h"

CancelOrderCommentsView::CancelOrderCommentsView(const QRect &frame, QWidget *parent)
    : CancelOrderCommentsView(frame, QString(), parent)
{
}

CancelOrderCommentsView::CancelOrderCommentsView(const QRect &frame, const QString &trackingNumber, QWidget *parent)
    : TextInputOverlay(frame,
                       {QStringLiteral("CancelOrderCommentsView"), QStringLiteral("Dismiss_Button"),
                        QStringLiteral("Cancel_Button"), QString(), QString(),
                        QStringLiteral("Cancel_Order_Reason")},
                       parent)
    , m_trackingNumber(trackingNumber)
{
    // Without a tracking number the field is left as the overlay set it.
    if (!m_trackingNumber.isEmpty())
        userInputField()->setText(CancelOrderReasons::reason(m_trackingNumber));
}

void CancelOrderCommentsView::notifyConfirm(const QString &inputText)
{
    // Kept before the request goes: a cancel that fails leaves it for the next try.
    CancelOrderReasons::keep(m_trackingNumber, inputText);
    // delegate() gives null once the delegate's QObject has been destroyed, so a delegate that is
    // gone is skipped.
    if (CancelOrderCommentsViewDelegate *d = delegate())
        d->didSelectConfirm(inputText);
}

void CancelOrderCommentsView::notifyCancel()
{
    if (CancelOrderCommentsViewDelegate *d = delegate())
        d->didSelectCancel();
}
