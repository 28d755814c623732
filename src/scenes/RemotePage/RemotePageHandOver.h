#pragma once

#include "network/RemoteStaticPage.h"

#include <optional>

class LeftMenuProtocol;
class UIViewController;

// How other screens open a static page of the server (the side menu's
// support and about pages, sign-up's terms and privacy policy): they make the
// screen here with the page to load and, from the side menu, the menu to
// switch, then show it in a navigation controller of their own. The screen
// is a single view controller: it takes its data when it is made.
//
//   auto *navigation = new AppNavigationController(RemotePage::newScreen(RemoteStaticPage::about, this));

namespace RemotePage {

// A new page screen from the screen factory, not shown. delegate (may be
// null) is not owned; the screen forgets it when it is destroyed.
[[nodiscard]] UIViewController *newScreen(std::optional<RemoteStaticPage> webType, LeftMenuProtocol *delegate);

} // namespace RemotePage
