#pragma once

#include "core/Repository.h"
#include "core/StorageRepositoryBase.h"
#include "platform/foundation/JsonMapper.h"

#include <QJsonObject>

#include <optional>

// Typed access to the user store. An invalid QVariant means "absent":
// saving it changes nothing, and objectForKey gives it for a missing key.
// Callers convert the value to the type they expect; a value of another
// type counts as missing.
class UserRepository final : public StorageRepositoryBase
{
public:
    explicit UserRepository(std::shared_ptr<StorageManagerProtocol> storageManager)
        : StorageRepositoryBase(std::move(storageManager), true)
    {
    }

    void saveObject(const QVariant &value, Repository::UserSpecific forKey)
    {
        storageManager().saveObject(value, forKey.rawValue());
    }
    [[nodiscard]] QVariant objectForKey(Repository::UserSpecific key) { return storageManager().loadObjectForKey(key.rawValue()); }
    // The value under key when it is a dictionary (a stored answer); nullopt
    // when absent or of another type.
    [[nodiscard]] std::optional<QJsonObject> dictionaryForKey(Repository::UserSpecific key)
    {
        const QVariant stored = objectForKey(key);
        switch (stored.typeId()) {
        case QMetaType::QVariantMap:
            return QJsonObject::fromVariantMap(stored.toMap());
        case QMetaType::QVariantHash:
            return QJsonObject::fromVariantHash(stored.toHash());
        case QMetaType::QJsonObject:
            return stored.toJsonObject();
        default:
            return std::nullopt;
        }
    }
    // The same to map models from: a dictionary kept as text is read by the
    // mapper's own reader, as an answer is, and nothing else is made of it.
    [[nodiscard]] std::optional<JsonData> jsonDataForKey(Repository::UserSpecific key)
    {
        if (const std::optional<JsonObjectText> text = storageManager().loadJsonObjectTextForKey(key.rawValue())) {
            if (std::optional<JsonData> data = JsonData::fromText(text->text))
                return data;
        }
        if (const std::optional<QJsonObject> object = dictionaryForKey(key))
            return JsonData(*object);
        return std::nullopt;
    }
    void removeObjectForKey(Repository::UserSpecific key) { storageManager().removeObjectForKey(key.rawValue()); }
    void clearUserData() { storageManager().clearUserData(); }
};
