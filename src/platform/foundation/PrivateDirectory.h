#pragma once

#include <QString>

// Folders that hold the app's own data (stores, tokens, crash reports,
// caches): made readable by the user alone, as the XDG base-directory rules
// ask of folders an application creates.
class PrivateDirectory
{
public:
    // Creates path and any missing parent with mode 0700; the folder itself
    // is brought to 0700 when it already exists with more. An existing
    // folder is success; "" or a file in the way is not.
    static bool create(const QString &path);
};
