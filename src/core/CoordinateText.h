#pragma once

#include <QString>

// The one text form of a latitude or longitude, in degrees, wherever the
// app writes one (the delivery point handed to the time-slot screen, the
// geofence request, log lines): at most 15 significant digits without
// trailing zeros, exponent notation only below 1e-4 or from 1e15 on, and a
// ".0" where the result would otherwise read as a whole number.
//
//   23.5832831 -> "23.5832831"   58 -> "58.0"   0 -> "0.0"   0.00005 -> "5e-05"
[[nodiscard]] QString coordinateText(double degrees);
