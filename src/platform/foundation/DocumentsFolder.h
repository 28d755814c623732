#pragma once

#include <QString>

// The app's Documents folder: "Documents" under QStandardPaths'
// AppDataLocation (tests point XDG_DATA_HOME elsewhere or enable the
// standard paths' test mode).
class DocumentsFolder
{
public:
    // The folder path, or "" when the platform gives no data location.
    [[nodiscard]] static QString path();
    // Creates the folder with its parents, owner-only; an existing folder is
    // success.
    static bool createDirectory(const QString &path);

    // Tests only: use this folder instead ("" restores the default).
    static void setOverridePath(const QString &path);
};
