#pragma once

#include <QString>

// The build target's name: "CFBundleName" of the Info dictionary. The entry
// is required; without it the program stops.
class AppTarget
{
public:
    [[nodiscard]] static QString getTargetName();
};
