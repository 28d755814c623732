#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// "SELF MATCHES <regex>": true only when the whole text matches. \d, \w and
// the classes follow Unicode properties (any decimal digit is a \d).
class RegexPredicate
{
public:
    explicit RegexPredicate(const QString &pattern);

    [[nodiscard]] bool isValid() const;
    // An absent object never matches.
    [[nodiscard]] bool evaluate(const std::optional<QString> &object) const;

private:
    QRegularExpression m_expression;
};
