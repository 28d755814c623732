#pragma once

#include "platform/foundation/KeychainBackend.h"

#include <QString>

#include <memory>
#include <optional>

// Texts kept by key in the platform keychain, synchronously.
// The backend is chosen on first use: the Secret Service when one answers,
// otherwise an in-memory store for this process (with one warning line).
// Tests install their own backend with setBackend().
class Keychain
{
public:
    static bool set(const QString &key, const QString &value);
    [[nodiscard]] static std::optional<QString> get(const QString &key);
    static bool remove(const QString &key);

    // Replaces the backend for the whole process; nullptr restores the
    // automatic choice on next use.
    static void setBackend(std::shared_ptr<KeychainBackend> backend);
    [[nodiscard]] static std::shared_ptr<KeychainBackend> backend();
};
