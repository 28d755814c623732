#pragma once

#include "shell/SplashInteractor.h"

#include <QObject>
#include <QPointer>

// What the presenter tells the splash view: one of the four update outcomes,
// or the order-detail result.
class SplashPresenterOutput
{
public:
    virtual ~SplashPresenterOutput() = default;
    virtual void presentAppMandatoryUpdate(const QString &message) = 0;
    virtual void presentAppOptionalUpdate(const QString &message) = 0;
    virtual void presentAppMaintainence(const QString &message) = 0;
    virtual void presentAppNoUpdate() = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};

class SplashPresenterInput
{
public:
    virtual ~SplashPresenterInput() = default;
    virtual void presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse) = 0;
    virtual void presentGetOrderOutput(bool isError, const QString &message) = 0;
};

// Chooses the update outcome from the update check answer; forwards the
// order-detail result unchanged. Holds its view weakly.
class SplashPresenter final : public SplashPresenterInput, public SplashInteractorOutput
{
public:
    SplashPresenter() = default;
    Q_DISABLE_COPY_MOVE(SplashPresenter)

    // view must be a QObject that adopts SplashPresenterOutput.
    void setOutput(QObject *view) { m_output = view; }
    [[nodiscard]] SplashPresenterOutput *output() const;

    void presentAppUpdateStatus(bool isUpdate, const std::optional<AppUpdateResponse> &updateResponse) override;
    void presentGetOrderOutput(bool isError, const QString &message) override;

private:
    QPointer<QObject> m_output;
};
