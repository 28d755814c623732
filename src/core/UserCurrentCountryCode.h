#pragma once

#include <QString>

// The device's ISO country code found at launch (process-wide), "" until the
// splash screen sets it. Safe to read from any thread.
[[nodiscard]] QString userCurrentCountryCode();
void setUserCurrentCountryCode(const QString &code);
