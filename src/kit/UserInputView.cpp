/*
 * A note-for-the-driver overlay that gives TextInputOverlay its texts and forwards the overlay's
 * confirm and cancel to the delegate.
 */
#include "kit/UserInputView.h"

UserInputView::UserInputView(const QRect &frame, QWidget *parent)
    : TextInputOverlay(frame,
                       {QStringLiteral("UserInputView"), QStringLiteral("Cancel_Button"),
                        QStringLiteral("Add_Button"), QStringLiteral("Hey_Iam_The_Movrel"),
                        QStringLiteral("Any_Notes_For_Me"), QStringLiteral("Apartment_Building_Name")},
                       parent)
{
}

void UserInputView::notifyConfirm(const QString &inputText)
{
    // delegate() is null when none was set or its QObject has been destroyed, and the event is
    // then dropped.
    if (UserInputViewDelegate *d = delegate())
        d->didSelectConfirm(inputText);
}

void UserInputView::notifyCancel()
{
    if (UserInputViewDelegate *d = delegate())
        d->didSelectCancel();
}
