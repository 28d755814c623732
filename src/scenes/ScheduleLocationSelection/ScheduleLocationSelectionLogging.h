#pragma once

#include <QLoggingCategory>

// The location scene's diagnostics, "zuvel.scenes.location": what happened
// to a check or an answer, never a point, an address or an order's data
// (those go to lcPersonalData, core/LogPrinter.h).
Q_DECLARE_LOGGING_CATEGORY(lcScheduleLocation)
