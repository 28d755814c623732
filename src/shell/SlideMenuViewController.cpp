/*
 * Fills in two hooks of the side-menu container. One decides whether the current top screen allows
 * the menu, and the other writes one log line for each menu action.
 */
#include "shell/SlideMenuViewController.h"

#include "core/LogPrinter.h"
#include "kit/UIApplicationHelpers.h"
#include "scenes/Inbox/MVInboxListHandOver.h"
#include "shell/SplashViewController.h"

// True only when the top view controller is the inbox list or a splash screen; any other top
// screen gives false.
bool SlideMenuViewController::isTagetViewController()
{
    UIViewController *top = UIApplicationHelpers::topViewController();
    return MVInboxList::isScreen(top) || dynamic_cast<SplashViewController *>(top);
}

void SlideMenuViewController::track(TrackAction action)
{
    // Each of the eight actions maps to a fixed Latin-1 line. A value outside the enum leaves line
    // null, and then nothing is logged.
    const char *line = nullptr;
    switch (action) {
    case TrackAction::LeftTapOpen: line = "TrackAction: left tap open."; break;
    case TrackAction::LeftTapClose: line = "TrackAction: left tap close."; break;
    case TrackAction::LeftFlickOpen: line = "TrackAction: left flick open."; break;
    case TrackAction::LeftFlickClose: line = "TrackAction: left flick close."; break;
    case TrackAction::RightTapOpen: line = "TrackAction: right tap open."; break;
    case TrackAction::RightTapClose: line = "TrackAction: right tap close."; break;
    case TrackAction::RightFlickOpen: line = "TrackAction: right flick open."; break;
    case TrackAction::RightFlickClose: line = "TrackAction: right flick close."; break;
    }
    if (line)
        LogPrinter::printLog(QString::fromLatin1(line), LogType::All);
}
