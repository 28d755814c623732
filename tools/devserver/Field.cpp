/*
 * Turns a field's sentence-middle name into refusal sentences; a value the app gives by itself is
 * reported missing rather than asked for.
 */
#include "Field.h"

using namespace Qt::StringLiterals;

QString Field::capitalName() const
{
    // Only the first character is raised, so "your first name" becomes "Your first name".
    return name.left(1).toUpper() + name.mid(1);
}

QString Field::missing() const
{
    switch (ask) {
    case Ask::Enter:
        return u"Please enter %1."_s.arg(name);
    case Ask::Choose:
        return u"Please choose %1."_s.arg(name);
    case Ask::Given:
        break;
    }
    return u"%1 is missing. Please try again."_s.arg(capitalName());
}

QString Field::unreadable() const
{
    return u"%1 could not be read. Please try again."_s.arg(capitalName());
}

QString Field::tooLong(qsizetype maxLength) const
{
    return u"%1 is too long. Please keep it to %2 characters."_s.arg(capitalName(), QString::number(maxLength));
}
