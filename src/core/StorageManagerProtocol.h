#pragma once

#include <QString>
#include <QVariant>

#include <optional>

#include "platform/foundation/JsonObjectText.h"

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
    // The JSON text of the dictionary under key, where the store keeps it as
    // text, so that it is read as an answer is; nullopt otherwise, and then
    // loadObjectForKey gives it.
    [[nodiscard]] virtual std::optional<JsonObjectText> loadJsonObjectTextForKey(const QString &key)
    {
        Q_UNUSED(key)
        return std::nullopt;
    }
    virtual void removeObjectForKey(const QString &key) = 0;
    virtual void clearUserData() = 0;
};
