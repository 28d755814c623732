#pragma once

#include <QLoggingCategory>

// The shell's diagnostics, "zuvel.shell": how a request of the start-up that
// nobody waits for ended, never a device id, an address or a token.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
