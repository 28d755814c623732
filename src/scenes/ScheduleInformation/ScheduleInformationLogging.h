#pragma once

#include <QLoggingCategory>

// The time-slot scene's diagnostics, "zuvel.scenes.scheduleinformation":
// what went wrong in the scene itself, never an order's or a point's data.
Q_DECLARE_LOGGING_CATEGORY(lcScheduleInformation)
