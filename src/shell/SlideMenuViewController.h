#pragma once

#include "platform/kits/sidemenu/SideMenuController.h"

// A side-menu container that opens by drag only over the inbox and the
// splash, and logs each open and close. No screen builds one today; the
// containers the app shows are plain SideMenuController.
class SlideMenuViewController : public SideMenuController
{
    Q_OBJECT
public:
    using SideMenuController::SideMenuController;

    [[nodiscard]] bool isTagetViewController() override;
    void track(TrackAction action) override;

private:
    Q_DISABLE_COPY_MOVE(SlideMenuViewController)
};
