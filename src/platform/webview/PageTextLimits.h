#pragma once

#include <QString>
#include <QtGlobal>

// What one page may hand the text view, so that laying it out never ties up
// the window. Qt's text layout takes time linear in a page's size, and
// quadratic in the length of a run of text without a break opportunity: one
// unbroken run of a few hundred thousand characters takes minutes.
namespace PageTextLimits {

// A page body larger than this is not shown.
inline constexpr qint64 maxPageBytes = 1024 * 1024;

// Longer runs without a break opportunity get a zero-width space, so lines
// can break there; no character is lost and nothing visible is added.
inline constexpr int maxUnbrokenRun = 256;

// html with long runs of its text broken. Markup, comments, character
// references and the content of script, style, title and textarea elements
// stay as they are; a break never splits a surrogate pair or goes before a
// combining mark.
[[nodiscard]] QString breakLongRunsInHtml(const QString &html);

// The same for plain text.
[[nodiscard]] QString breakLongRunsInText(const QString &text);

} // namespace PageTextLimits
