#pragma once

#include "kit/WeakOutput.h"
#include "scenes/Profile/ProfileProtocols.h"

// Formats the profile for the screen (the phone as "(+968) 91234567", the
// settings on unless the profile says otherwise) and passes the save answer
// on unchanged; drops both when the screen has gone.
class ProfilePresenter final : public ProfilePresenterInput
{
public:
    ProfilePresenter() = default;
    Q_DISABLE_COPY_MOVE(ProfilePresenter)

    [[nodiscard]] ProfilePresenterOutput *output() const { return m_output.get(); }
    void setOutput(ProfilePresenterOutput *output) { m_output.reset(output); }

    void presentSaveProfileResponse(bool isError, const QString &message) override;
    void presentGetProfileResponse(const std::optional<UserProfile> &response, bool isError,
                                   const QString &message) override;

    // The profile as the screen shows it. A phone needs both parts: without
    // either (absent, null or empty) the phone shows empty; a setting the
    // profile leaves out or sends as null is on; an e-mail the profile does
    // not call verified is not.
    [[nodiscard]] static FormattedProfile formatted(const UserProfile &profile);

private:
    WeakOutput<ProfilePresenterOutput> m_output;
};
