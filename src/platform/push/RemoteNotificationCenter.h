#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// Desktop stand-in for the push service: notification permission, the
// device push token and delivery of payloads into the running app.
//
// There is no push service on a desktop: permission is always granted, the
// device token is 32 random bytes made once and kept for the installation
// (a 0600 file in the app's data folder), and payloads arrive through
// deliver(), which the single-instance link server calls for
// `zuvel --push '<json>'`.
class RemoteNotificationCenter : public QObject
{
    Q_OBJECT
public:
    enum AuthorizationOption { Alert = 0x1, Badge = 0x2, Sound = 0x4 };
    Q_DECLARE_FLAGS(AuthorizationOptions, AuthorizationOption)

    static constexpr int tokenLength = 32;

    static RemoteNotificationCenter &current();

    // Answers on the next turn of the event loop, as a real permission
    // prompt would: granted, no error.
    void requestAuthorization(AuthorizationOptions options,
                              std::function<void(bool granted, std::optional<QString> error)> completion);

    // A description of the current settings, on the next turn of the loop.
    void getNotificationSettings(std::function<void(const QString &description)> completion);

    // Emits didRegisterForRemoteNotifications with the token bytes, or
    // didFailToRegisterForRemoteNotifications, on the next turn of the loop.
    void registerForRemoteNotifications();

    // Hands a payload to the app as the push service would.
    void deliver(const QVariantMap &payload);

    // Where the device token is kept; tests point it at a temporary folder.
    void setTokenFilePath(const QString &path);
    [[nodiscard]] QString tokenFilePath() const;

    // The kept device token, made on first use; empty when it can neither be
    // read nor written.
    [[nodiscard]] QByteArray deviceToken(QString *error = nullptr);

signals:
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString &error);
    void didReceiveRemoteNotification(const QVariantMap &payload);

private:
    RemoteNotificationCenter();
    Q_DISABLE_COPY_MOVE(RemoteNotificationCenter)

    AuthorizationOptions m_granted;
    QString m_tokenFilePath;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RemoteNotificationCenter::AuthorizationOptions)
