#pragma once

#include <QString>

class UserRepository;
class DeviceRepository;

// The two persistent key-value stores and their closed sets of keys.
//   Repository::user()   what belongs to the signed-in receiver; emptied at sign-out
//   Repository::device() what belongs to the installation; survives sign-out
class Repository
{
public:
    // Keys of the user store; each raw value is the case name.
    class UserSpecific
    {
    public:
        enum Value { email, isVarified, completedOrders, inProgressOrders, profile, refreshInprogressOrder };
        constexpr UserSpecific(Value value) : m_value(value) {}
        constexpr operator Value() const { return m_value; }
        [[nodiscard]] QString rawValue() const;

    private:
        Value m_value;
    };

    // Keys of the device store; each raw value is the case name.
    class DeviceSpecific
    {
    public:
        enum Value {
            deviceToken, deviceId, email, rememberedPassword, isRegisteredForRemoteNotification, appUsedOnce,
            servicedCountry,
        };
        constexpr DeviceSpecific(Value value) : m_value(value) {}
        constexpr operator Value() const { return m_value; }
        [[nodiscard]] QString rawValue() const;

    private:
        Value m_value;
    };

    [[nodiscard]] static UserRepository &user();
    [[nodiscard]] static DeviceRepository &device();
};

#include "core/DeviceRepository.h"
#include "core/UserRepository.h"
