#pragma once

#include "platform/foundation/KeychainBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Texts kept by key in the platform keychain, synchronously.
// The backend is chosen on first use: the Secret Service when one answers,
// otherwise an in-memory store for this process (with one warning line).
// A backend that refuses to store or delete (a locked or missing keyring
// collection, a keyring not unlocked because its prompt cannot show) is
// likewise replaced by memory for the rest of the process, with one warning
// line that gives the keyring's reason: what the app stores is always read
// back, so a sign-in does not undo itself because the keyring said no.
// Either way, the first text stored in memory in place of the keyring (an
// empty one clears, and is not counted) is told once per process to the
// handler of setKeptForThisRunOnlyHandler(), so the person can learn that
// it will not outlive the run.
// Tests install their own backend with setBackend().
//
// What has been read, stored or deleted is remembered in memory, so the
// values read on every request cost one D-Bus round trip per run, not one
// per request. The backend stays the place of record: every store and
// delete goes to it at once, and the memory follows it in the same order (a
// value is remembered only after the backend has taken it). Two deletes do
// not wait for the keyring: one of an entry it was seen not to hold (there
// is nothing to do), and one made while a read ahead still waits for it
// (it reads as done at once and reaches the keyring on the read ahead's
// thread, before any later store and before the process ends). A replaced
// backend starts with nothing remembered.
class Keychain
{
public:
    // True once the text is kept, in the keyring or, failing that, in memory.
    static bool set(const QString &key, const QString &value);
    [[nodiscard]] static std::optional<QString> get(const QString &key);
    static bool remove(const QString &key);

    // Chooses the backend and reads keys into memory on a thread of its own,
    // so that the first reads do not wait for the keyring to answer.
    static void prefetch(const QStringList &keys);

    // Replaces the backend for the whole process; nullptr restores the
    // automatic choice on next use. A backend installed here keeps what it
    // is given as far as the keychain knows; should it refuse, memory takes
    // its place as above (and is told anew).
    static void setBackend(std::shared_ptr<KeychainBackend> backend);

    // Called once per process (again after setBackend()), on the thread that
    // stored, without the keychain's locks held, when a text is first kept
    // in memory because no keyring answers or the keyring refused it. It
    // may be called from any thread; nullptr removes it.
    static void setKeptForThisRunOnlyHandler(std::function<void()> handler);
    [[nodiscard]] static std::shared_ptr<KeychainBackend> backend();
};
