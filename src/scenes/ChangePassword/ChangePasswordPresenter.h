#pragma once

#include "kit/WeakOutput.h"
#include "scenes/ChangePassword/ChangePasswordProtocols.h"

// Passes both outcomes on to the screen unchanged; drops them when the
// screen has gone.
class ChangePasswordPresenter final : public ChangePasswordPresenterInput
{
public:
    ChangePasswordPresenter() = default;
    Q_DISABLE_COPY_MOVE(ChangePasswordPresenter)

    [[nodiscard]] ChangePasswordPresenterOutput *output() const { return m_output.get(); }
    void setOutput(ChangePasswordPresenterOutput *output) { m_output.reset(output); }

    void presentProfileValidationResult(const ChangePasswordScene::ValidateResponse &response) override;
    void presentUpdateResponse(bool isError, const QString &message) override;

private:
    WeakOutput<ChangePasswordPresenterOutput> m_output;
};
