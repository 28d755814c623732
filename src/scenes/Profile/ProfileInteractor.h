#pragma once

#include "core/AppError.h"
#include "scenes/Profile/ProfileProtocols.h"

#include <QJsonObject>

#include <memory>
#include <optional>

// The profile's business side: shows the stored copy of the last profile at
// once, then always asks the server and keeps its raw "data" object in the
// user store ("profile"); holds the two settings as the screen reports them
// and sends both on save. Held by its screen as a shared_ptr; a request in
// flight keeps it alive, so a late profile answer is still stored.
class ProfileInteractor final : public ProfileInteractorInput,
                                public ProfileRouterDataSource,
                                public ProfileRouterDataDestination,
                                public std::enable_shared_from_this<ProfileInteractor>
{
public:
    ProfileInteractor() = default;
    Q_DISABLE_COPY_MOVE(ProfileInteractor)

    [[nodiscard]] const std::shared_ptr<ProfileInteractorOutput> &output() const { return m_output; }
    void setOutput(std::shared_ptr<ProfileInteractorOutput> output) { m_output = std::move(output); }
    // The settings the next save sends; both start on.
    [[nodiscard]] std::optional<bool> isSoundEnabled() const { return m_isSoundEnabled; }
    [[nodiscard]] std::optional<bool> isNotificationEnabled() const { return m_isNotificationEnabled; }

    void getUserProfile() override;
    void saveMobileConfig() override;
    void setMobileSettingsConfig(AppSettingsType settingsType, bool isEnable) override;

private:
    // unlock: the request showed the blocking indicator.
    void profileAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error, bool unlock);
    void saveAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error);
    void parseAndPresentResult(const QJsonObject &result);

    std::shared_ptr<ProfileInteractorOutput> m_output;
    std::optional<bool> m_isSoundEnabled = true;
    std::optional<bool> m_isNotificationEnabled = true;
};
