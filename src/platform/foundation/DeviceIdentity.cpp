#include "platform/foundation/DeviceIdentity.h"

#include <QSysInfo>
#include <QUuid>

std::optional<QString> DeviceIdentity::identifierForVendor()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return std::nullopt;
    // A name-based UUID: the machine id itself is never handed out.
    static const QUuid vendorNamespace(QStringLiteral("{5b0c2f0e-6f7a-4f43-9d55-7a1c3e2b9c11}"));
    return QUuid::createUuidV5(vendorNamespace, machine + QByteArrayLiteral("/Zuvel"))
        .toString(QUuid::WithoutBraces)
        .toUpper();
}
