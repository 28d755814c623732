#pragma once

#include <QString>

// Every address of the API the app asks is built here and nowhere else:
// the base address, then the path of what is asked (an endpoint's module
// and method, the token refresh, a static page), with exactly one "/"
// between the two, whatever either brings to the seam. A server need not
// read "//login/refresh/" as "/login/refresh/": a strict one answers 404,
// and a refresh so answered would sign the person out.
namespace ApiAddress {

// base, then path, with one "/" between them: the base's trailing slashes
// and the path's leading ones give way to it; nothing else of either
// changes. An empty path gives the base with one trailing "/".
[[nodiscard]] QString join(const QString &base, const QString &path);

// join(mvApiBaseUrl(), path): where the app asks for path.
[[nodiscard]] QString of(const QString &path);

// Whether address lies under base (a path of base's own, not a sibling
// that merely begins with the same letters): the API's headers, the
// session's token among them, go only there.
[[nodiscard]] bool isUnder(const QString &base, const QString &address);

} // namespace ApiAddress
