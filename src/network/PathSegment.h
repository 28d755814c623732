#pragma once

#include <QString>

// A value written into an API address as one path segment (a tracking
// number). Clients and servers resolve "." and ".." segments away, so
// "track/../status/" would reach "status/"; a blank value leaves an empty
// segment. Such values are refused before anything is sent.
namespace PathSegment {

// False for a blank value and for one that reads "." or ".." once its
// percent-escapes are decoded (however often they were applied, any case).
[[nodiscard]] bool isUsable(const QString &value);

// The value with everything but the unreserved characters percent-escaped,
// so "/", "?", "#", "%" and blanks stay inside the segment.
[[nodiscard]] QString encoded(const QString &value);

} // namespace PathSegment
