#pragma once

#include "core/AppError.h"
#include "scenes/ChangePassword/ChangePasswordProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The change-password scene's business side: checks both passwords in a
// fixed order, sends the change, and forgets the remembered password once
// the change is done. Keeps nothing between attempts.
class ChangePasswordInteractor final : public ChangePasswordInteractorInput,
                                       public ChangePasswordRouterDataSource,
                                       public ChangePasswordRouterDataDestination,
                                       public std::enable_shared_from_this<ChangePasswordInteractor>
{
public:
    ChangePasswordInteractor() = default;
    Q_DISABLE_COPY_MOVE(ChangePasswordInteractor)

    [[nodiscard]] const std::shared_ptr<ChangePasswordInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ChangePasswordInteractorOutput> output) { m_output = std::move(output); }

    void validateInputFields(const ChangePasswordScene::Request &passwordRequest) override;
    void updatePasswordInServer(const ChangePasswordScene::Request &passwordRequest) override;

    // The first check that fails, else NoError: the current password (empty,
    // under 8 characters, against the password rule), then the new one
    // alike. Nothing is trimmed; the two are not compared.
    [[nodiscard]] static ChangePasswordScene::ValidateResponse validateFields(const ChangePasswordScene::Request &request);

private:
    void updateAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error);

    std::shared_ptr<ChangePasswordInteractorOutput> m_output;
};
