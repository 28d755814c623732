#pragma once

#include <QLoggingCategory>

// The sign-in scene's diagnostics, "zuvel.scenes.signin": how a request
// nobody waits for ended, never an address, a password or a token.
Q_DECLARE_LOGGING_CATEGORY(lcSignIn)
