#pragma once

#include <QLoggingCategory>

// The inbox's diagnostics, "zuvel.scenes.inbox": what went wrong in the
// scene's own wiring, never an order's data.
Q_DECLARE_LOGGING_CATEGORY(lcInbox)
