#pragma once

#include "platform/foundation/JsonMapper.h"

#include <QString>

#include <optional>

// The profile scene's values: the account as the server sends it
// (UserProfile with its phone and settings), as the screen shows it
// (FormattedProfile), and the answer to a settings save.
//
// Mapping: an absent key keeps a field's initial value; a key holding null,
// or a value of another kind, makes an optional field absent (a text field
// that is not optional keeps its initial value). So "mobile": {} gives a
// country code of "", while "country_code": null gives none.

// The receiver's phone number in two parts ("mobile").
struct ProfileMobile
{
    std::optional<QString> country_code = QString();     // the dial code, without "+"
    std::optional<QString> national_number = QString();

    void mapping(JsonMap &map);
};

// The receiver's two app settings ("mobile_config"); both on unless told.
struct MobileConfig
{
    std::optional<bool> sound = true;
    std::optional<bool> notfication = true;

    void mapping(JsonMap &map);
};

// The "data" object of the profile answer.
struct UserProfile
{
    QString first_name;
    QString last_name;
    QString email;
    std::optional<bool> is_email_verified = false;
    std::optional<ProfileMobile> mobile;
    std::optional<bool> is_mobile_verified = false;
    std::optional<MobileConfig> mobile_config;

    void mapping(JsonMap &map);
};

// The profile as the screen shows it; the presenter builds it.
struct FormattedProfile
{
    QString first_name;
    QString last_name;
    QString email;
    QString phone;          // "(+968) 91234567", or "" without a complete number
    QString password;       // always "": the screen shows its own mask
    std::optional<bool> sound = true;
    std::optional<bool> notifications = true;
    std::optional<bool> isEmailVerfied = false;
};

// The answer to the settings request.
struct MobileConfigResponse
{
    QString message;

    void mapping(JsonMap &map);
};
