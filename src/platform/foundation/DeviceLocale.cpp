/*
 * Answers language and region questions from the system locale unless a test override, kept in one
 * static record, is set; an override stays until it is replaced with nullopt.
 */
#include "platform/foundation/DeviceLocale.h"

#include <QLocale>

namespace {

struct Overrides
{
    std::optional<QStringList> languages;
    // The outer level says whether an override is active, and the inner value is what
    // countryCode() reports, so an override that holds nullopt makes countryCode() return nullopt.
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
    if (overrides().languages)
        return *overrides().languages;
    const QLocale system = QLocale::system();
    // The C locale reports no preferred languages.
    if (system.language() == QLocale::C)
        return {};
    return system.uiLanguages();
}

std::optional<QString> DeviceLocale::countryCode()
{
    if (overrides().country)
        return *overrides().country;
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
    overrides().languages = std::move(languages);
}

void DeviceLocale::setCountryCodeOverride(std::optional<std::optional<QString>> code)
{
    overrides().country = std::move(code);
}
