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
// (a 0600 file in the app's data folder, written as the stores are), and
// payloads arrive through deliver(), which the single-instance link server
// calls for `zuvel --push '<json>'`. A token that cannot be written is said
// once and used for the run; the next start makes another.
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

    // Emits didRegisterForRemoteNotifications with the token bytes on the
    // next turn of the loop. (A push service may refuse, which is what
    // didFailToRegisterForRemoteNotifications is for; there is none here.)
    void registerForRemoteNotifications();

    // Hands a payload to the app as the push service would.
    void deliver(const QVariantMap &payload);

    // Where the device token is kept; tests point it at a temporary folder.
    // The token in use is forgotten: the next one is read from path, as at
    // a start.
    void setTokenFilePath(const QString &path);
    [[nodiscard]] QString tokenFilePath() const;

    // The device token: read from its file the first time in a run, or made
    // and written there; the same token for the rest of the run, whether
    // or not it could be written.
    [[nodiscard]] QByteArray deviceToken();

signals:
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotifications(const QString &error);
    void didReceiveRemoteNotification(const QVariantMap &payload);

private:
    RemoteNotificationCenter();
    Q_DISABLE_COPY_MOVE(RemoteNotificationCenter)

    AuthorizationOptions m_granted;
    QString m_tokenFilePath;
    // The run's token; empty until the first use.
    QByteArray m_token;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(RemoteNotificationCenter::AuthorizationOptions)
