/*
 * Backs the user-defaults controller with one QSettings store in native format under the user
 * scope. Each UserDefaultsManager call is forwarded unchanged to the matching controller call.
 */
#include "core/UserDefaultsManager.h"

#include "core/UserDefaultsController.h"

#include <QSettings>

namespace {

QSettings &defaults()
{
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zuvel"),
                              QStringLiteral("defaults"));
    return settings;
}

} // namespace

void UserDefaultsController::saveObject(const QVariant &value, const QString &key)
{
    // An invalid QVariant means absent, so saving it leaves any stored value in place.
    if (!value.isValid())
        return;
    defaults().setValue(key, value);
    // Each write and each removal syncs at once, so the change is written out before the call
    // returns.
    defaults().sync();
}

QVariant UserDefaultsController::loadObjectForKey(const QString &key)
{
    return defaults().value(key);
}

void UserDefaultsController::removeObjectForKey(const QString &key)
{
    if (!defaults().contains(key))
        return;
    defaults().remove(key);
    defaults().sync();
}

void UserDefaultsManager::saveObject(const QVariant &value, const QString &forKey)
{
    UserDefaultsController::saveObject(value, forKey);
}

QVariant UserDefaultsManager::loadObjectForKey(const QString &key)
{
    return UserDefaultsController::loadObjectForKey(key);
}

void UserDefaultsManager::removeObjectForKey(const QString &key)
{
    UserDefaultsController::removeObjectForKey(key);
}
