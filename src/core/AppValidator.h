#pragma once

#include <QString>

#include <optional>

// The password rule: 8+ characters of a-z, A-Z, decimal digits and the
// marks $ @ ! % * ? & #, with at least one of each kind, nothing else.
class AppValidator
{
public:
    [[nodiscard]] static AppValidator &shared();
    [[nodiscard]] bool checkIsValidPassword(const std::optional<QString> &passwordString) const;

private:
    AppValidator() = default;
    Q_DISABLE_COPY_MOVE(AppValidator)
};
