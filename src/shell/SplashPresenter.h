#pragma once

#include "kit/WeakOutput.h"
#include "shell/SplashProtocols.h"

// Chooses the update outcome from the update check answer; forwards the
// order-detail result unchanged. Holds its view weakly.
class SplashPresenter final : public SplashPresenterInput
{
public:
    SplashPresenter() = default;
    Q_DISABLE_COPY_MOVE(SplashPresenter)

    [[nodiscard]] SplashPresenterOutput *output() const { return m_output.get(); }
    void setOutput(SplashPresenterOutput *output) { m_output.reset(output); }

    void presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse) override;
    void presentGetOrderOutput(bool isError, const QString &message) override;

private:
    WeakOutput<SplashPresenterOutput> m_output;
};
