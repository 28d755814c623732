#pragma once

#include <QString>

// The answer envelope's keys and the generic failure texts.
struct NetworkRequestConstants
{
    [[nodiscard]] QString Status() const { return QStringLiteral("status"); }
    [[nodiscard]] QString Success() const { return QStringLiteral("success"); }
    [[nodiscard]] QString Data() const { return QStringLiteral("data"); }
    [[nodiscard]] QString Error() const { return QStringLiteral("error"); }
    [[nodiscard]] QString Code() const { return QStringLiteral("code"); }
    [[nodiscard]] QString NoDataMSG() const { return QStringLiteral("No Data"); }
    // Localised at each read.
    [[nodiscard]] QString WrongMSG() const;
    [[nodiscard]] QString NotInternetConnectionMSG() const;
    // A value that cannot stand in an address; tracking numbers are the
    // only values that travel there.
    [[nodiscard]] QString InvalidPathValueMSG() const;
};

// The server's code for an expired access.
inline constexpr int accessTokenExpiredCodeConstant = 1005;
