#pragma once

#include <QString>

// The device's ISO country code found at launch (process-wide), "" until the
// splash screen sets it. Set and read on the main thread.
[[nodiscard]] QString userCurrentCountryCode();
void setUserCurrentCountryCode(const QString &code);
