#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>

// Text for log lines with every secret value replaced by "<redacted>":
// passwords, one-time codes, tokens and the "Authorization" header.
namespace LogRedaction {

[[nodiscard]] bool isSecretKey(const QString &key);
[[nodiscard]] QString describe(const QJsonValue &value);
[[nodiscard]] QString describeHeaders(const QMap<QString, QString> &headers);
// The address with the values of secret query keys replaced.
[[nodiscard]] QString describeUrl(const QString &urlString);

} // namespace LogRedaction
