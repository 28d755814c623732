/*
 * Turns the interactor's results into what the screen shows: it formats the profile and passes
 * errors and save answers through. Each call first reads the weakly held screen and returns at
 * once if it is gone.
 */
#include "scenes/Profile/ProfilePresenter.h"

void ProfilePresenter::presentSaveProfileResponse(bool isError, const QString &message)
{
    if (auto *view = m_output.get())
        view->presentSaveProfileResponse(isError, message);
}

void ProfilePresenter::presentGetProfileResponse(const std::optional<UserProfile> &response, bool isError,
                                                 const QString &message)
{
    auto *view = m_output.get();
    if (!view)
        return;
    // On error only the message goes on, with no profile, whatever response holds.
    if (isError) {
        view->presentGetProfileResponse(std::nullopt, true, message);
        return;
    }
    // No profile, nothing to show: the screen keeps what it shows.
    if (response)
        view->presentGetProfileResponse(formatted(*response), false, message);
}

FormattedProfile ProfilePresenter::formatted(const UserProfile &profile)
{
    // These defaults match MobileConfig's, so a profile with no mobile_config object leaves both
    // settings on.
    bool sound = true;
    bool notifications = true;
    if (profile.mobile_config) {
        sound = profile.mobile_config->sound.value_or(true);
        notifications = profile.mobile_config->notfication.value_or(true);
    }

    QString phone;
    if (profile.mobile) {
        const QString countryCode = profile.mobile->country_code.value_or(QString());
        const QString nationalNumber = profile.mobile->national_number.value_or(QString());
        // For example, country_code "1" with national_number "5550100" gives "(+1) 5550100"; if
        // either is empty, phone stays "".
        if (!countryCode.isEmpty() && !nationalNumber.isEmpty())
            phone = QStringLiteral("(+") + countryCode + QStringLiteral(") ") + nationalNumber;
    }

    return FormattedProfile{
        .first_name = profile.first_name,
        .last_name = profile.last_name,
        .email = profile.email,
        .phone = phone,
        .password = QString(),
        .sound = sound,
        .notifications = notifications,
        .isEmailVerfied = profile.is_email_verified.value_or(false),
    };
}
