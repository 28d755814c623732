/*
 * Reads CFBundleName from the main bundle's Info dictionary; a missing or non-text entry aborts
 * through qFatal.
 */
#include "core/AppTarget.h"

#include "platform/foundation/Bundle.h"

#include <QJsonValue>

QString AppTarget::getTargetName()
{
    const QJsonValue name = Bundle::main().infoDictionary().value(QStringLiteral("CFBundleName"));
    if (!name.isString())
        qFatal("The Info dictionary has no text CFBundleName");
    return name.toString();
}
