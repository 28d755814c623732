#pragma once

#include <QString>

#include <optional>

// The SIM carrier's ISO country code. A desktop has no SIM, so this is
// nullopt unless a test sets a carrier.
class CarrierInfo
{
public:
    [[nodiscard]] static std::optional<QString> subscriberIsoCountryCode();
    static void setSubscriberIsoCountryCode(std::optional<QString> code);
};
