/*
 * Runs two request paths. getUserProfile leads to profileAnswerReceived and then
 * parseAndPresentResult, which both stores and presents the profile; saveMobileConfig leads to
 * saveAnswerReceived. Each path locks the activity indicator before sending and releases it in its
 * answer handler, but the profile path locks only when nothing is stored. Results reach the
 * presenter through m_output, which is checked before every call.
 */
#include "scenes/Profile/ProfileInteractor.h"

#include "core/Repository.h"
#include "kit/ActivityIndicator.h"
#include "network/ApiAnswer.h"
#include "network/AuthApiRequestBuilder.h"
#include "network/NetworkService.h"
#include "network/requests/MobileConfigRequest.h"

void ProfileInteractor::getUserProfile()
{
    bool locked = false;
    // Without a stored copy there is nothing to show until the server answers, so the view is
    // blocked meanwhile; with one, the screen stays usable during the refresh.
    if (const std::optional<QJsonObject> stored = Repository::user().dictionaryForKey(Repository::UserSpecific::profile)) {
        // The last profile shows at once; the server's answer replaces it.
        parseAndPresentResult(*stored);
    } else {
        ActivityIndicator::shared().lockView();
        locked = true;
    }
    // The shared_ptr captured in the callback keeps this object alive until the answer arrives.
    // shared_from_this needs the interactor to be owned by a shared_ptr already, which the
    // configurator's make_shared arranges.
    auto self = shared_from_this();
    NetworkService().execute(AuthApiRequestBuilder::getUserProfile(
        [self, locked](const std::optional<QJsonObject> &data, const AppErrorPtr &error) {
            self->profileAnswerReceived(data, error, locked);
        }));
}

void ProfileInteractor::profileAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error,
                                              bool unlock)
{
    // The indicator counts its locks: only the request that showed it hides it.
    if (unlock)
        ActivityIndicator::shared().unlock();

    const ApiAnswer answer(data, error);
    // On failure the presenter gets no profile, only the answer's message, so whatever the screen
    // already shows, stored copy or empty fields, stays as it is.
    if (answer.isFailure()) {
        if (m_output)
            m_output->presentGetProfileResponse(std::nullopt, true, answer.message());
        return;
    }
    parseAndPresentResult(answer.data());
}

void ProfileInteractor::parseAndPresentResult(const QJsonObject &result)
{
    // A stored copy passes through here again on the next load, so it goes through the same
    // mapping as a fresh server answer.
    const auto profile = JsonMapper::fromJsonObject<UserProfile>(result);
    // The raw "data" object is kept, whatever the mapping makes of it.
    Repository::user().saveObject(QVariant(result.toVariantMap()), Repository::UserSpecific::profile);
    if (m_output)
        m_output->presentGetProfileResponse(profile, false, QString());
}

void ProfileInteractor::setMobileSettingsConfig(AppSettingsType settingsType, bool isEnable)
{
    // Only the held value changes; it is sent by the next saveMobileConfig, and nothing goes out
    // from here.
    switch (settingsType) {
    case AppSettingsType::SOUND:
        m_isSoundEnabled = isEnable;
        break;
    case AppSettingsType::NOTIFICATION:
        m_isNotificationEnabled = isEnable;
        break;
    }
}

void ProfileInteractor::saveMobileConfig()
{
    // Both are always set: they start on and only ever take a Bool.
    const MobileConfigRequest request(m_isSoundEnabled.value_or(true), m_isNotificationEnabled.value_or(true));
    ActivityIndicator::shared().lockView();
    auto self = shared_from_this();
    NetworkService().execute(AuthApiRequestBuilder::updateProfileSettings(
        request.toDictionary(),
        [self](const std::optional<QJsonObject> &data, const AppErrorPtr &error) { self->saveAnswerReceived(data, error); }));
}

void ProfileInteractor::saveAnswerReceived(const std::optional<QJsonObject> &data, const AppErrorPtr &error)
{
    // The save always locked the indicator, so it always unlocks first, whether the answer
    // succeeded or failed.
    ActivityIndicator::shared().unlock();
    const ApiAnswer answer(data, error);
    bool isError = answer.isFailure();
    QString message = answer.message();
    if (answer.isSuccessWithoutData()) {
        // A success envelope without "data": saved all the same.
        isError = false;
        message.clear();
    } else if (!isError) {
        message = answer.map<MobileConfigResponse>().message;
    }
    if (m_output)
        m_output->presentSaveProfileResponse(isError, message);
}
