#pragma once

#include <QString>

class UITextField;

// Hooks of a text field's editing. Every hook has a default that lets the
// edit happen.
class UITextFieldDelegate
{
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField *) { return true; }
    virtual void textFieldDidBeginEditing(UITextField *) {}
    virtual void textFieldDidEndEditing(UITextField *) {}
    // An edit (typing, deleting or pasting) replacing length characters at
    // position by replacement; false keeps the previous text.
    virtual bool textFieldShouldChangeCharacters(UITextField *, int position, int length, const QString &replacement)
    {
        Q_UNUSED(position)
        Q_UNUSED(length)
        Q_UNUSED(replacement)
        return true;
    }
    virtual bool textFieldShouldReturn(UITextField *) { return true; }
};
