#pragma once

#include "scenes/SignIn/SignInProtocols.h"

#include <QObject>
#include <QPointer>

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class SignInPresenter final : public SignInInteractorOutput
{
public:
    SignInPresenter() = default;
    Q_DISABLE_COPY_MOVE(SignInPresenter)

    template<typename Screen>
    void setOutput(Screen *screen)
    {
        m_output = screen;
        m_outputLifetime = screen;
    }
    [[nodiscard]] SignInPresenterOutput *output() const { return m_outputLifetime ? m_output : nullptr; }

    void presentLoginCredential(const SignIn::Credential::Response &response) override;
    void presentLoginResponse(bool isError, const QString &message) override;
    void presentPasswordResetResponse(bool isError, const QString &message) override;

private:
    SignInPresenterOutput *m_output = nullptr;
    QPointer<QObject> m_outputLifetime;
};
