#pragma once

#include <optional>

#include <QMap>
#include <QString>

#include "network/DictionaryConvertible.h"

// What the app runs on, as the device registration sends it. Filled from the
// platform when made; never refreshed afterwards.
class DeviceInfo final : public DictionaryConvertible<QString, QString>
{
public:
    // The registration answer ({"device_id"}); the app shell defines it.
    struct Response;

    DeviceInfo();

    [[nodiscard]] const QString &device_os() const { return m_device_os; }
    [[nodiscard]] const QString &device_language() const { return m_device_language; }
    // As read from the process-wide country code, letter case unchanged.
    [[nodiscard]] const QString &device_region() const { return m_device_region; }
    [[nodiscard]] const QString &device_memory() const { return m_device_memory; }
    [[nodiscard]] const QString &phone_model() const { return m_phone_model; }
    [[nodiscard]] const QString &device_model() const { return m_device_model; }

    // Six text entries; "device_region" upper-cased.
    [[nodiscard]] QMap<QString, QString> toDictionary() const override;

    // The marketing name for this machine's identifier (uname's machine).
    [[nodiscard]] static QString modelName();
    // The name for a machine identifier; the identifier itself when unknown.
    [[nodiscard]] static QString modelName(const QString &machineIdentifier);
    // Total and free bytes of the file system holding the home directory.
    [[nodiscard]] static std::optional<qint64> systemSize();
    [[nodiscard]] static std::optional<qint64> systemFreeSize();

private:
    QString m_device_os;
    QString m_device_language;
    QString m_device_region;
    QString m_device_memory;
    QString m_phone_model;
    QString m_device_model;
};
