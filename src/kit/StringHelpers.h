#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Localised texts and the text tests of the form validators. A "character"
// is a user-perceived character (extended grapheme cluster); the letter,
// digit and white-space classes are tested per Unicode scalar value.
namespace StringHelpers {

// The localised text of key from the bundle's table; key itself when the
// table has no entry ("" for "").
[[nodiscard]] QString localized(const QString &key);

[[nodiscard]] int length(const QString &text);
// An address-like run anywhere in text (not anchored, case-sensitive).
[[nodiscard]] bool isEmail(const QString &text);
// At least one decimal digit and no letter.
[[nodiscard]] bool isNumeric(const QString &text);
// Joins with one "/"; an empty receiver becomes the component.
void appendPathComponent(QString &receiver, const QString &component);
// pattern (ICU-like syntax) found anywhere in text.
[[nodiscard]] bool matches(const QString &text, const QString &pattern);
[[nodiscard]] bool hasLetters(const QString &text);
[[nodiscard]] bool hasNumbers(const QString &text);
[[nodiscard]] bool isAlphabetic(const QString &text);
[[nodiscard]] bool isAlphaNumeric(const QString &text);
[[nodiscard]] QString replacing(const QString &text, const QString &target, const QString &with);
// Drops spaces (U+0020) and line feeds only.
[[nodiscard]] QString withoutSpacesAndNewLines(const QString &text);
[[nodiscard]] QString trimmed(const QString &text);
[[nodiscard]] QString reversed(const QString &text);
[[nodiscard]] QStringList charactersArray(const QString &text);
[[nodiscard]] std::optional<QString> lastCharacter(const QString &text);
// The character at a zero-based position; absent outside 0..length-1.
[[nodiscard]] std::optional<QString> characterAt(const QString &text, int position);
[[nodiscard]] std::optional<QString> base64Encoded(const QString &text);
[[nodiscard]] std::optional<QString> base64Decoded(const QString &text);
[[nodiscard]] std::optional<QUrl> url(const QString &text);
[[nodiscard]] bool isValidUrl(const QString &text);
[[nodiscard]] bool isValidSchemedUrl(const QString &text);
[[nodiscard]] bool isValidHttpsUrl(const QString &text);

} // namespace StringHelpers
