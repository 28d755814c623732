/*
 * Reads the device's first preferred language, lowercased and defaulting to "en". It answers
 * language questions by comparing only that tag's language subtag.
 */
#include "core/LanguageDetector.h"

#include "platform/foundation/DeviceLocale.h"

#include <QRegularExpression>

QString LanguageDetector::prefferedLanguage()
{
    const QStringList languages = DeviceLocale::preferredLanguages();
    // An empty list or an empty first tag yields "en", so isEnglish is then true.
    if (languages.isEmpty() || languages.first().isEmpty())
        return QStringLiteral("en");
    return languages.first().toLower();
}

bool LanguageDetector::prefferedLanguageContainsGenericCode(const QString &genericCode)
{
    // Compare the language subtag only: "es-ar" (Spanish in Argentina) is not
    // Arabic although it contains "ar".
    const QString tag = prefferedLanguage();
    const qsizetype end = tag.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    // If no separator is found, end is -1 and the whole tag is compared; for example, "ar" is
    // compared as is, while "ar-eg" compares only "ar".
    return QStringView(tag).left(end < 0 ? tag.size() : end) == genericCode;
}

bool LanguageDetector::isArabic()
{
    return prefferedLanguageContainsGenericCode(QStringLiteral("ar"));
}

bool LanguageDetector::isEnglish()
{
    return prefferedLanguageContainsGenericCode(QStringLiteral("en"));
}
