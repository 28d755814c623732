#pragma once

#include <QString>

// A key of a request as the person using the app knows it, so that a refusal
// can say in a sentence what to do: "Please enter your first name."
struct Field
{
    // What the person does about a missing value: types it, picks it, or
    // nothing, as the app gives it by itself.
    enum class Ask { Enter, Choose, Given };

    QString key;
    QString name; // as in the middle of a sentence: "your first name"
    Ask ask = Ask::Enter;

    // "Please enter your first name.", "Please choose the delivery date.",
    // "The order number is missing. Please try again."
    [[nodiscard]] QString missing() const;
    // "Your first name could not be read. Please try again."
    [[nodiscard]] QString unreadable() const;
    // "The delivery address is too long. Please keep it to 300 characters."
    [[nodiscard]] QString tooLong(qsizetype maxLength) const;

private:
    [[nodiscard]] QString capitalName() const;
};
