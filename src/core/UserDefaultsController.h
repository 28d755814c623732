#pragma once

#include <QString>
#include <QVariant>

// Static access to the app's own user-defaults store.
class UserDefaultsController
{
public:
    static void saveObject(const QVariant &value, const QString &key);
    [[nodiscard]] static QVariant loadObjectForKey(const QString &key);
    // Removes and synchronises only when a value is present.
    static void removeObjectForKey(const QString &key);
};
