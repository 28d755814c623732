#pragma once

#include "scenes/SignUp/SignUpProtocols.h"

#include <QObject>
#include <QPointer>

// Passes the interactor's reports on to the screen unchanged. Holds the
// screen weakly: a report after the screen is gone goes nowhere.
class SignUpPresenter final : public SignUpInteractorOutput
{
public:
    SignUpPresenter() = default;
    Q_DISABLE_COPY_MOVE(SignUpPresenter)

    template<typename Screen>
    void setOutput(Screen *screen)
    {
        m_output = screen;
        m_outputLifetime = screen;
    }
    [[nodiscard]] SignUpPresenterOutput *output() const { return m_outputLifetime ? m_output : nullptr; }

    void presentSignUpCredential(const SignUp::Credential::Response &response) override;
    void presentRegisterResponse(bool isError, const QString &message) override;
    void presentSuccessRegisterResponse(const SignUp::Response &response) override;

private:
    SignUpPresenterOutput *m_output = nullptr;
    QPointer<QObject> m_outputLifetime;
};
