#pragma once

#include <QString>
#include <QtGlobal>

// What one page may hand the text view, so that neither building nor laying
// it out ties up the window. Qt's text layout takes time linear in a page's
// size, and quadratic in the length of a run of text without a break
// opportunity: one unbroken run of a few hundred thousand characters takes
// minutes. Qt's HTML parser takes time growing with the square of the
// nesting depth. The layout lays out one paragraph, and every table, in one
// go, and each element costs some ten times a character.
namespace PageTextLimits {

// A page body larger than this is not shown.
inline constexpr qint64 maxPageBytes = 1024 * 1024;

// Longer runs without a break opportunity get a zero-width space, so lines
// can break there; no character is lost and nothing visible is added.
inline constexpr int maxUnbrokenRun = 256;

// Past these bounds a page's text still shows, without the markup that
// would make it costly (see boundedHtml).
// Elements and line breaks kept, the rows and cells of tables aside: each
// costs the layout as much as some ten characters.
inline constexpr int maxElements = 4096;
// Elements open at once.
inline constexpr int maxNesting = 64;
// Rows and cells of all the tables shown as tables: a table is laid out
// whole, at once.
inline constexpr int maxTableCells = 1000;
// The size of one paragraph, which is laid out whole: a character counts
// one, an element in it elementCost. Qt lays a long paragraph out in time
// growing faster than its length.
inline constexpr int maxParagraphCost = 2048;
inline constexpr int elementCost = 8;

// html with long runs of its text broken. Markup, comments, character
// references and the content of script, style, title and textarea elements
// stay as they are; a break never splits a surrogate pair or goes before a
// combining mark.
[[nodiscard]] QString breakLongRunsInHtml(const QString &html);

// The same for plain text.
[[nodiscard]] QString breakLongRunsInText(const QString &text);

// html as the view is given it: long runs broken, and within the bounds
// above. Every character of the page's text stays, in order.
// - An element past maxElements, or that would open deeper than
//   maxNesting, is left out with its end tag; where it started or ended a
//   block, a line break stands instead (a space once maxElements are kept).
//   A line break past maxElements becomes a space.
// - A table whose rows and cells would take all tables past maxTableCells
//   shows its text, each row a line, its cells apart by a space.
// - A paragraph past maxParagraphCost is ended at a break opportunity (a
//   space, or a break of a long run), after a sentence where one ends soon.
[[nodiscard]] QString boundedHtml(const QString &html);

// Plain text as the view is given it: long runs broken, lines past
// maxElements joined by a space, and lines past maxParagraphCost broken as
// paragraphs are.
[[nodiscard]] QString boundedText(const QString &text);

} // namespace PageTextLimits
