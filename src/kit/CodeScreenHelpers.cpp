/*
 * Helpers shared by the code-entry screens. They flip the resend button between enabled and
 * disabled looks, replace the resend timer with a fresh one, and attach a toolbar with a themed
 * Done item above a text field's keyboard.
 */
#include "kit/CodeScreenHelpers.h"

#include "kit/AppColors.h"
#include "kit/MVButton.h"
#include "kit/StringHelpers.h"
#include "platform/controls/UIToolbar.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UITextField.h"

namespace CodeScreenHelpers {

void toggleResendButton(MVButton *button)
{
    // The enabled state is flipped first, and the button's look then follows the new state:
    // deSelected when enabled, disabled otherwise.
    button->setEnabled(!button->isEnabled());
    if (button->isEnabled())
        button->deSelected();
    else
        button->disabled();
}

Timer *scheduleResendTimer(Timer *previous, double interval, QObject *owner, std::function<void()> fired)
{
    // The previous timer is invalidated before a new one is made, so only the new timer can fire;
    // it is deleted later rather than at once.
    if (previous) {
        previous->invalidate();
        previous->deleteLater();
    }
    return Timer::scheduledTimer(interval, false, std::move(fired), owner);
}

void addDoneBar(UIToolbar *bar, UITextField *field, std::function<void()> done)
{
    // The bar is given a starting frame of 320 by 50 and then resized to fit its items by
    // adjustSize.
    bar->setGeometry(0, 0, 320, 50);
    auto *item = UIBarButtonItem::withTitle(StringHelpers::localized(QStringLiteral("Done_Button")),
                                            UIBarButtonItem::Style::Done, std::move(done));
    item->setObjectName(QStringLiteral("doneBarButtonItem"));
    item->setTintColor(AppColors::appThemeColor());
    bar->setItems({nullptr, item});
    bar->adjustSize();
    bar->attachAsInputAccessory(field);
}

} // namespace CodeScreenHelpers
