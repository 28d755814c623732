/*
 * Keeps one process-wide validator and checks a password against a regular expression through
 * RegexPredicate.
 */
#include "core/AppValidator.h"

#include "platform/foundation/RegexPredicate.h"

AppValidator &AppValidator::shared()
{
    static AppValidator validator;
    return validator;
}

bool AppValidator::checkIsValidPassword(const std::optional<QString> &passwordString) const
{
    // The predicate is built anew on every call; nothing is cached between checks.
    const RegexPredicate predicate(
        QStringLiteral(R"(^(?=.*[a-z])(?=.*[A-Z])(?=.*\d)(?=.*[$@$!%*?&#])[A-Za-z\d$@$!%*?&#]{8,})"));
    return predicate.evaluate(passwordString);
}
