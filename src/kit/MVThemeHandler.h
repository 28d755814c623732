#pragma once

#include <QString>
#include <QVariantMap>

// Chooses and loads the theme list: "ZuvelTheme" for the target "Zuvel",
// "MovrelTheme" for any other name. appTheme() is read once per process.
class MVThemeHandler
{
public:
    static MVThemeHandler &shared();

    // "CFBundleName" of the Info dictionary.
    [[nodiscard]] QString getTargetName() const;
    // Chooses and reads the list again on every call.
    [[nodiscard]] QVariantMap getAppTheming() const;
    [[nodiscard]] QVariantMap appTheming() const { return getAppTheming(); }

    // The list name for a target name (whole, case-sensitive comparison).
    [[nodiscard]] static QString themeNameForTarget(const QString &targetName);
    // Reads the named list from the bundle; empty when missing or not a dict.
    [[nodiscard]] static QVariantMap loadTheme(const QString &themeName);

    // The theme of the process: set from appTheming() on first use, kept.
    [[nodiscard]] static const QVariantMap &appTheme();

private:
    MVThemeHandler() = default;
    Q_DISABLE_COPY_MOVE(MVThemeHandler)
};
