/*
 * Picks the theme list from the target name, reads it from the bundle as a dictionary, and keeps
 * the first result for the rest of the process. A list that is missing or cannot be read logs a
 * warning under this category and gives an empty map.
 */
#include "kit/MVThemeHandler.h"

#include "core/AppTarget.h"
#include "core/LogPrinter.h"
#include "kit/PropertyList.h"
#include "platform/foundation/Bundle.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTheme, "zuvel.kit.theme")

MVThemeHandler &MVThemeHandler::shared()
{
    // A function-local static, built on the first call, so there is one per process.
    static MVThemeHandler handler;
    return handler;
}

QString MVThemeHandler::getTargetName() const
{
    return AppTarget::getTargetName();
}

QString MVThemeHandler::themeNameForTarget(const QString &targetName)
{
    // Example: "Zuvel" gives "ZuvelTheme", while "zuvel" or "Movrel" gives "MovrelTheme".
    return targetName == QLatin1String("Zuvel") ? QStringLiteral("ZuvelTheme") : QStringLiteral("MovrelTheme");
}

QVariantMap MVThemeHandler::loadTheme(const QString &themeName)
{
    const QString path = Bundle::main().pathForResource(themeName, QStringLiteral("plist"));
    if (path.isEmpty()) {
        qCWarning(lcTheme) << "theme list missing from the bundle:" << themeName;
        return {};
    }
    const auto dict = PropertyList::readDictionary(path);
    if (!dict) {
        qCWarning(lcTheme) << "theme list is not a dictionary:" << themeName;
        return {};
    }
    return *dict;
}

QVariantMap MVThemeHandler::getAppTheming() const
{
    const QString target = getTargetName();
    LogPrinter::printLog(QStringLiteral("getTargetName() ") + target, LogType::All);
    return loadTheme(themeNameForTarget(target));
}

const QVariantMap &MVThemeHandler::appTheme()
{
    // Read only once: an empty map from a failed first load is kept as well, and later changes to
    // the bundle are not seen.
    static const QVariantMap theme = shared().appTheming();
    return theme;
}
