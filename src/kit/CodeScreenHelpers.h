#pragma once

#include <QString>

#include <functional>

class MVButton;
class QObject;
class Timer;
class UIToolbar;
class UITextField;

// What the two code screens (phone verification and password reset) share:
// the resend button's wait and the "Done" bar above the code field's keyboard.
namespace CodeScreenHelpers {

// The resend button's enabled state flips and its look follows: the outline
// look when enabled, the greyed one when not.
void toggleResendButton(MVButton *button);
// A one-shot timer owned by owner that runs fired after interval seconds,
// in place of previous, which is invalidated: at most one wait runs.
[[nodiscard]] Timer *scheduleResendTimer(Timer *previous, double interval, QObject *owner,
                                         std::function<void()> fired);
// Fills bar (320 × 50, then sized to fit) with a flexible space and a
// "Done_Button" item in the theme colour running done, and shows it above
// field's keyboard.
void addDoneBar(UIToolbar *bar, UITextField *field, std::function<void()> done);

} // namespace CodeScreenHelpers
