#pragma once

#include <QLoggingCategory>

// The summary's diagnostics, "zuvel.scenes.summary": what went wrong in the
// scene's own wiring, never an order's data.
Q_DECLARE_LOGGING_CATEGORY(lcScheduleOrderDetail)
