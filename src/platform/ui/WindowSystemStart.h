#pragma once

#include <QString>

#include <functional>
#include <memory>

class QApplication;

// The application object made on the window system Qt chooses. Qt reads the
// choice itself (QT_QPA_PLATFORM, -platform, the session type, and the
// fallbacks each gives) and tries each platform in turn; when none starts,
// it ends the process from inside the application object's constructor
// with a fatal message, an abort that a desktop reports as a crash.
//
// A platform that could not reach its display says so as it fails (X: the
// display DISPLAY names, or -display; Wayland: WAYLAND_DISPLAY's). When Qt
// ends the start after one has, that is no crash but a start without a
// display: makeApplication() tells why through noDisplay, in plain words
// naming each variable read and what it held, and ends the process with
// the status noDisplay gives, nothing of the half-made application object
// run down. Any other fatal message, as the object is made or later, ends
// the process as Qt ends it.
class WindowSystemStart
{
public:
    using NoDisplay = std::function<int(const QString &reason)>;

    [[nodiscard]] static std::unique_ptr<QApplication> makeApplication(int &argc, char **argv,
                                                                       const NoDisplay &noDisplay);

private:
    WindowSystemStart() = delete;
};
