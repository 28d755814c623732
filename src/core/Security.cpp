/*
 * Gives the five credential keys as static texts and writes a record's fields into a variant map
 * under those keys. It rebuilds a record from such a map only when every key holds a string.
 * archivedData and unarchive wrap that map in a keyed archive, so a round trip passes through
 * encode and fromCoder.
 */
#include "core/Security.h"

#include "platform/foundation/KeyedArchive.h"

#include <array>

const QString &Security::kKeyPassword()
{
    // The function-local static is built on first call, so the key exists before any other static
    // uses it.
    static const QString key = QStringLiteral("password");
    return key;
}

const QString &Security::kKeyAuthToken()
{
    static const QString key = QStringLiteral("UserAuthToken");
    return key;
}

const QString &Security::kKeyRefreshToken()
{
    static const QString key = QStringLiteral("RefreshAuthToken");
    return key;
}

const QString &Security::kKeyAuthTokenId()
{
    static const QString key = QStringLiteral("IdAuthToken");
    return key;
}

const QString &Security::kKeyDeviceToken()
{
    static const QString key = QStringLiteral("QDTNDeviceToken");
    return key;
}

void Security::encode(QVariantMap &coder) const
{
    coder.insert(kKeyPassword(), password);
    coder.insert(kKeyAuthToken(), authToken);
    coder.insert(kKeyRefreshToken(), refreshToken);
    coder.insert(kKeyAuthTokenId(), authTokenId);
    coder.insert(kKeyDeviceToken(), deviceToken);
}

std::optional<Security> Security::fromCoder(const QVariantMap &coder)
{
    const std::array<const QString *, 5> keys = {&kKeyPassword(), &kKeyAuthToken(), &kKeyRefreshToken(),
                                                 &kKeyAuthTokenId(), &kKeyDeviceToken()};
    std::array<QString, 5> texts;
    for (size_t i = 0; i < keys.size(); ++i) {
        const QVariant value = coder.value(*keys[i]);
        // A missing key gives an invalid QVariant, whose type is not QString, so a missing key or
        // a wrong type rejects the whole map.
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        texts[i] = value.toString();
    }
    Security record;
    record.password = texts[0];
    record.authToken = texts[1];
    record.refreshToken = texts[2];
    record.authTokenId = texts[3];
    record.deviceToken = texts[4];
    return record;
}

QByteArray Security::archivedData() const
{
    QVariantMap coder;
    encode(coder);
    return KeyedArchive::archivedData(coder);
}

std::optional<Security> Security::unarchive(const QByteArray &data)
{
    const std::optional<QVariantMap> coder = KeyedArchive::unarchive(data);
    // An archive that does not decode yields nullopt before any key is checked.
    if (!coder)
        return std::nullopt;
    return fromCoder(*coder);
}
