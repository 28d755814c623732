/*
 * Declares the protocol implementation whose single flag picks which Documents file every call
 * reaches. The flag starts false, meaning the device file, until setIsUserRelated switches it.
 */
#pragma once

#include "core/StorageManagerProtocol.h"

// The storage manager over the Documents files.
class DocumentDirectoryManager final : public StorageManagerProtocol
{
public:
    DocumentDirectoryManager() = default;
    // Copy and move are disabled, so the flag cannot be duplicated into a second manager.
    Q_DISABLE_COPY_MOVE(DocumentDirectoryManager)

    [[nodiscard]] bool isUserRelated() const override { return m_isUserRelated; }
    void setIsUserRelated(bool userRelated) override { m_isUserRelated = userRelated; }
    void saveObject(const QVariant &value, const QString &forKey) override;
    [[nodiscard]] QVariant loadObjectForKey(const QString &key) override;
    [[nodiscard]] std::optional<JsonObjectText> loadJsonObjectTextForKey(const QString &key) override;
    void removeObjectForKey(const QString &key) override;
    // Acts only on the user store.
    void clearUserData() override;

private:
    bool m_isUserRelated = false;
};
