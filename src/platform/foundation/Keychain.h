#pragma once

#include "platform/foundation/KeychainBackend.h"

#include <QString>

#include <memory>
#include <optional>

// Texts kept by key in the platform keychain, synchronously.
// The backend is chosen on first use: the Secret Service when one answers,
// otherwise an in-memory store for this process (with one warning line).
// A backend that refuses to store or delete (a locked or missing keyring
// collection) is likewise replaced by memory for the rest of the process,
// with one warning line: what the app stores is always read back, so a
// sign-in does not undo itself because the keyring said no.
// Tests install their own backend with setBackend().
class Keychain
{
public:
    // True once the text is kept, in the keyring or, failing that, in memory.
    static bool set(const QString &key, const QString &value);
    [[nodiscard]] static std::optional<QString> get(const QString &key);
    static bool remove(const QString &key);

    // Replaces the backend for the whole process; nullptr restores the
    // automatic choice on next use.
    static void setBackend(std::shared_ptr<KeychainBackend> backend);
    [[nodiscard]] static std::shared_ptr<KeychainBackend> backend();
};
