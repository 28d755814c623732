#pragma once

#include <QString>

// Whether the device's first preferred language is Arabic or English, read
// afresh on every call. With no preferred language, "en" stands in.
struct LanguageDetector
{
    [[nodiscard]] static bool isArabic();
    [[nodiscard]] static bool isEnglish();

    // The lower-cased first preferred language tag, "en" when there is none.
    [[nodiscard]] static QString prefferedLanguage();
    // Whether the primary subtag of prefferedLanguage() is genericCode.
    [[nodiscard]] static bool prefferedLanguageContainsGenericCode(const QString &genericCode);
};
