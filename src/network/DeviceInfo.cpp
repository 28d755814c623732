/*
 * Gathers what the device registration reports. The constructor reads the OS version, the locale's
 * language, the process-wide country code, the home file system's total size and the model name
 * once, and toDictionary writes them out as text. The model name comes from uname's machine field
 * looked up in kModels; storage sizes come from QStorageInfo on the home directory.
 */
#include "network/DeviceInfo.h"

#include <QDir>
#include <QLocale>
#include <QStorageInfo>
#include <QSysInfo>

#include <sys/utsname.h>

#include <cstring>

#include "core/UserCurrentCountryCode.h"

namespace {

struct ModelRow
{
    const char *identifier;
    const char *name;
};

// Tried in this order; exact comparison.
constexpr ModelRow kModels[] = {
    {"iPod5,1", "iPod Touch 5"},
    {"iPod7,1", "iPod Touch 6"},
    {"iPhone3,1", "iPhone 4"}, {"iPhone3,2", "iPhone 4"}, {"iPhone3,3", "iPhone 4"},
    {"iPhone4,1", "iPhone 4s"},
    {"iPhone5,1", "iPhone 5"}, {"iPhone5,2", "iPhone 5"},
    {"iPhone5,3", "iPhone 5c"}, {"iPhone5,4", "iPhone 5c"},
    {"iPhone6,1", "iPhone 5s"}, {"iPhone6,2", "iPhone 5s"},
    {"iPhone7,2", "iPhone 6"},
    {"iPhone7,1", "iPhone 6 Plus"},
    {"iPhone8,1", "iPhone 6s"},
    {"iPhone8,2", "iPhone 6s Plus"},
    {"iPhone9,1", "iPhone 7"}, {"iPhone9,3", "iPhone 7"},
    {"iPhone9,2", "iPhone 7 Plus"}, {"iPhone9,4", "iPhone 7 Plus"},
    {"iPhone8,4", "iPhone SE"},
    {"iPad2,1", "iPad 2"}, {"iPad2,2", "iPad 2"}, {"iPad2,3", "iPad 2"}, {"iPad2,4", "iPad 2"},
    {"iPad3,1", "iPad 3"}, {"iPad3,2", "iPad 3"}, {"iPad3,3", "iPad 3"},
    {"iPad3,4", "iPad 4"}, {"iPad3,5", "iPad 4"}, {"iPad3,6", "iPad 4"},
    {"iPad4,1", "iPad Air"}, {"iPad4,2", "iPad Air"}, {"iPad4,3", "iPad Air"},
    {"iPad5,3", "iPad Air 2"}, {"iPad5,4", "iPad Air 2"},
    {"iPad2,5", "iPad Mini"}, {"iPad2,6", "iPad Mini"}, {"iPad2,7", "iPad Mini"},
    {"iPad4,4", "iPad Mini 2"}, {"iPad4,5", "iPad Mini 2"}, {"iPad4,6", "iPad Mini 2"},
    {"iPad4,7", "iPad Mini 3"}, {"iPad4,8", "iPad Mini 3"}, {"iPad4,9", "iPad Mini 3"},
    {"iPad5,1", "iPad Mini 4"}, {"iPad5,2", "iPad Mini 4"},
    {"iPad6,3", "iPad Pro"}, {"iPad6,4", "iPad Pro"}, {"iPad6,7", "iPad Pro"}, {"iPad6,8", "iPad Pro"},
    {"AppleTV5,3", "Apple TV"},
    {"i386", "Simulator"}, {"x86_64", "Simulator"},
};

QString machineIdentifier()
{
    struct utsname systemInfo;
    std::memset(&systemInfo, 0, sizeof systemInfo);
    uname(&systemInfo);  // on failure the record stays zero: an empty identifier
    QString identifier;
    // Copies every non-zero byte of the fixed-size field; the bytes past the terminator were
    // zeroed beforehand, so they add nothing.
    for (const char c : systemInfo.machine) {
        if (c != 0)
            identifier.append(QLatin1Char(c));
    }
    return identifier;
}

QString languageCode()
{
    const QLocale locale;
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");  // the "C" locale names no language
    // Gives the ISO language code, e.g. "de" for German.
    return QLocale::languageToCode(locale.language());
}

} // namespace

// device_os is "ios " plus the product version, e.g. "ios 17.2"; device_model is always "Apple".
DeviceInfo::DeviceInfo()
    : m_device_os(QStringLiteral("ios ") + QSysInfo::productVersion())
    , m_device_language(languageCode())
    , m_device_region(userCurrentCountryCode())
    , m_device_model(QStringLiteral("Apple"))
{
    // Without a usable size device_memory stays empty, and still goes out as an empty entry.
    if (const std::optional<qint64> size = systemSize())
        m_device_memory = QString::number(*size);
    m_phone_model = modelName();
}

QMap<QString, QString> DeviceInfo::toDictionary() const
{
    // A QMap, so entries are ordered by key; the region is upper-cased only here, e.g. "gb"
    // becomes "GB".
    return {
        {QStringLiteral("device_os"), m_device_os},
        {QStringLiteral("device_language"), m_device_language},
        {QStringLiteral("device_region"), m_device_region.toUpper()},
        {QStringLiteral("device_memory"), m_device_memory},
        {QStringLiteral("phone_model"), m_phone_model},
        {QStringLiteral("device_model"), QStringLiteral("Apple")},
    };
}

QString DeviceInfo::modelName()
{
    return modelName(machineIdentifier());
}

QString DeviceInfo::modelName(const QString &machineIdentifier)
{
    // A linear scan in which the first exact match wins: e.g. "iPhone8,4" gives "iPhone SE", while
    // an identifier missing from the table, or an empty one, comes back unchanged.
    for (const ModelRow &row : kModels) {
        if (machineIdentifier == QLatin1String(row.identifier))
            return QString::fromLatin1(row.name);
    }
    return machineIdentifier;
}

std::optional<qint64> DeviceInfo::systemSize()
{
    const QStorageInfo storage(QDir::homePath());
    // A zero or negative total counts as unknown.
    if (!storage.isValid() || storage.bytesTotal() <= 0)
        return std::nullopt;
    return storage.bytesTotal();
}

std::optional<qint64> DeviceInfo::systemFreeSize()
{
    const QStorageInfo storage(QDir::homePath());
    // Unlike the total, zero free bytes is a real answer; only a negative count is unknown.
    if (!storage.isValid() || storage.bytesFree() < 0)
        return std::nullopt;
    return storage.bytesFree();
}
