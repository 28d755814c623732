#pragma once

#include "core/StorageManagerProtocol.h"

// A storage manager over the platform's user defaults (QSettings). Kept as
// an alternative to the Documents files; the app does not use it.
class UserDefaultsManager final : public StorageManagerProtocol
{
public:
    UserDefaultsManager() = default;
    Q_DISABLE_COPY_MOVE(UserDefaultsManager)

    // Plays no part here.
    [[nodiscard]] bool isUserRelated() const override { return m_isUserRelated; }
    void setIsUserRelated(bool userRelated) override { m_isUserRelated = userRelated; }
    void saveObject(const QVariant &value, const QString &forKey) override;
    [[nodiscard]] QVariant loadObjectForKey(const QString &key) override;
    void removeObjectForKey(const QString &key) override;
    // Does nothing.
    void clearUserData() override {}

private:
    bool m_isUserRelated = false;
};
