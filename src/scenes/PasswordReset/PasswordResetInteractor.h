#pragma once

#include "scenes/PasswordReset/PasswordResetHandOver.h"

#include <QtGlobal>

// Until the scene is built, its interactor only keeps what the opener hands
// over: the e-mail of the reset request.
class PasswordResetInteractor final : public PasswordResetRouterDataDestination
{
public:
    PasswordResetInteractor() = default;
    Q_DISABLE_COPY_MOVE(PasswordResetInteractor)

    [[nodiscard]] std::optional<QString> email() const override { return m_email; }
    void setEmail(const std::optional<QString> &email) override { m_email = email; }

private:
    std::optional<QString> m_email;
};
