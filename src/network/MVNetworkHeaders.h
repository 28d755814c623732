#pragma once

#include <QMap>
#include <QString>

#include "network/DictionaryConvertible.h"

// A description of the app and the device made with each header record.
// Nothing sends or reads it.
struct Channel
{
    QString appVersion;
    QString buildVersion;
    QString timeStamp;
    QString systemVersion;
    QString deviceDescription;  // JSON text
};

// The standard headers of every API request, built afresh each time:
// "Content-Type" and "Accept" always, "Authorization" ("QVX " + the stored
// access token) when a non-empty token is stored, "X-Device-Id" when a
// non-empty device id is stored. The request name plays no part.
class MVNetworkHeaders final : public DictionaryConvertible<QString, QString>
{
public:
    explicit MVNetworkHeaders(const QString &requestName);
    MVNetworkHeaders(const QString &requestName, Channel channel);

    [[nodiscard]] QString requestName() const { return m_requestName; }
    [[nodiscard]] const Channel &channel() const { return m_channel; }
    [[nodiscard]] QString authorisationKey() const { return QStringLiteral("Authorization"); }
    [[nodiscard]] QMap<QString, QString> headers() const { return toDictionary(); }
    [[nodiscard]] QMap<QString, QString> toDictionary() const override;
    // The "Authorization" value, or empty text without a stored token.
    [[nodiscard]] QString oAuth() const;
    // Whether an "Authorization" value is one of these: a session's access
    // token, not another scheme's credentials nor an empty one.
    [[nodiscard]] static bool isSessionAuthorization(const QString &value);

private:
    [[nodiscard]] static Channel makeChannel();

    QString m_requestName;
    Channel m_channel;
};
