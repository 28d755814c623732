#include "platform/foundation/DeviceLocale.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Overrides
{
    QMutex mutex;
    std::optional<QStringList> languages;
    std::optional<std::optional<QString>> country;
};

Overrides &overrides()
{
    static Overrides o;
    return o;
}

} // namespace

QStringList DeviceLocale::preferredLanguages()
{
    {
        QMutexLocker lock(&overrides().mutex);
        if (overrides().languages)
            return *overrides().languages;
    }
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return {};
    return system.uiLanguages();
}

std::optional<QString> DeviceLocale::countryCode()
{
    {
        QMutexLocker lock(&overrides().mutex);
        if (overrides().country)
            return *overrides().country;
    }
    const QLocale system = QLocale::system();
    if (system.territory() == QLocale::AnyTerritory)
        return std::nullopt;
    const QString code = QLocale::territoryToCode(system.territory());
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

void DeviceLocale::setPreferredLanguagesOverride(std::optional<QStringList> languages)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().languages = std::move(languages);
}

void DeviceLocale::setCountryCodeOverride(std::optional<std::optional<QString>> code)
{
    QMutexLocker lock(&overrides().mutex);
    overrides().country = std::move(code);
}
