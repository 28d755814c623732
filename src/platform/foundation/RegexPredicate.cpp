/*
 * Matches whole texts against one regular expression; an invalid pattern or an absent text never
 * matches.
 */
#include "platform/foundation/RegexPredicate.h"

// With anchoredPattern, a pattern "a" rejects "ab".
RegexPredicate::RegexPredicate(const QString &pattern)
    : m_expression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::UseUnicodePropertiesOption)
{
}

bool RegexPredicate::isValid() const
{
    return m_expression.isValid();
}

bool RegexPredicate::evaluate(const std::optional<QString> &object) const
{
    if (!object || !m_expression.isValid())
        return false;
    return m_expression.match(*object).hasMatch();
}
