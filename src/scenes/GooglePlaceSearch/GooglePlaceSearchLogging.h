#pragma once

#include <QLoggingCategory>

// The place search's diagnostics, "zuvel.scenes.placesearch": never what
// was typed, a place or its identifier (those go to lcPersonalData,
// core/LogPrinter.h).
Q_DECLARE_LOGGING_CATEGORY(lcPlaceSearch)
