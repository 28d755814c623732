#pragma once

#include <functional>

// What the app does when the server says the access has expired and the
// service countries are known: the tokens and user store are already cleared
// by then, as a sign-out the person did not ask for (UserSession::Ending::
// Forced), which the app tells them of; the handler puts sign-in back as
// the window's root inside a new navigation controller, once what the
// window still tells has been answered.
//
// The app shell installs the handler once at launch; tests may install their
// own. Until one is installed nothing is shown (the sign-out itself still
// happens and the request's callback is still skipped).
class SessionExpiryHandler
{
public:
    using Handler = std::function<void()>;

    static void setHandler(Handler handler);
    [[nodiscard]] static bool hasHandler();
    // Runs the installed handler, if any, on the calling (main) thread.
    static void sessionExpired();
};
