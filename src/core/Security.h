#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// A self-contained record of sign-in credentials that can be archived under
// fixed keys and restored. Nothing in the app depends on it.
class Security
{
public:
    static const QString &kKeyPassword();     // "password"
    static const QString &kKeyAuthToken();    // "UserAuthToken"
    static const QString &kKeyRefreshToken(); // "RefreshAuthToken"
    static const QString &kKeyAuthTokenId();  // "IdAuthToken"
    static const QString &kKeyDeviceToken();  // "QDTNDeviceToken"

    Security() = default;

    // Writes the five texts under their keys into coder.
    void encode(QVariantMap &coder) const;
    // nullopt unless all five keys hold texts (read in order, stopping at the first that fails).
    [[nodiscard]] static std::optional<Security> fromCoder(const QVariantMap &coder);

    // The record as a keyed archive, and back.
    [[nodiscard]] QByteArray archivedData() const;
    [[nodiscard]] static std::optional<Security> unarchive(const QByteArray &data);

    QString password;
    QString authToken;
    QString refreshToken;
    QString authTokenId;
    QString deviceToken;
};
