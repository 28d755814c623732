/*
 * Maps each setting to its icon file, localised title and switch tag, with one switch per
 * property. Both enum values are handled; the return after each switch is reached only by a value
 * outside the enum.
 */
#include "scenes/Profile/AppSettingsType.h"

#include "kit/StringHelpers.h"

QString AppSettingsType::image() const
{
    switch (m_value) {
    case SOUND: return QStringLiteral("ic_profile_speaker.png");
    case NOTIFICATION: return QStringLiteral("ic_profile_notification.png");
    }
    return {};
}

QString AppSettingsType::title() const
{
    switch (m_value) {
    case SOUND: return StringHelpers::localized(QStringLiteral("Settings_Sound"));
    case NOTIFICATION: return StringHelpers::localized(QStringLiteral("Settings_Notification"));
    }
    return {};
}

int AppSettingsType::tag() const
{
    switch (m_value) {
    // The tag is put on the row's switch so a delegate can tell which setting changed.
    case SOUND: return 200;
    case NOTIFICATION: return 201;
    }
    return 0;
}
