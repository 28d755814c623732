#pragma once

#include <QString>
#include <QVariant>

// Turns key texts into store operations on the user file or the device file.
// A value is any archivable QVariant; an invalid QVariant means "absent".
class StorageManagerProtocol
{
public:
    virtual ~StorageManagerProtocol() = default;

    [[nodiscard]] virtual bool isUserRelated() const = 0;
    virtual void setIsUserRelated(bool userRelated) = 0;
    virtual void saveObject(const QVariant &value, const QString &forKey) = 0;
    [[nodiscard]] virtual QVariant loadObjectForKey(const QString &key) = 0;
    virtual void removeObjectForKey(const QString &key) = 0;
    virtual void clearUserData() = 0;
};
