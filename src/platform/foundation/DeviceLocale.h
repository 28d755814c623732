#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The device's language and region settings, as the phone platform's Locale
// gives them. Tests override both.
class DeviceLocale
{
public:
    // BCP 47 tags, most preferred first (e.g. "ar-OM", "en-GB").
    [[nodiscard]] static QStringList preferredLanguages();
    // The region of the current locale (ISO 3166 code), if any.
    [[nodiscard]] static std::optional<QString> countryCode();

    static void setPreferredLanguagesOverride(std::optional<QStringList> languages);
    // An override of nullopt restores the system value; use an empty-string
    // holder for "no region".
    static void setCountryCodeOverride(std::optional<std::optional<QString>> code);
};
