/*
 * Keeps one process-wide notification center that answers permission and settings requests on the
 * next event-loop turn, hands out a device token and relays delivered payloads as signals.
 * requestAuthorization records the options as granted, and getNotificationSettings reports them
 * back. registerForRemoteNotifications emits the token from deviceToken(). deviceToken() reads the
 * token once from its file, or generates it and writes it atomically, then caches it in m_token
 * for the run; setTokenFilePath clears that cache so the next call reads the new path.
 */
#include "platform/push/RemoteNotificationCenter.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PrivateDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

Q_LOGGING_CATEGORY(lcPush, "zuvel.platform.push")

RemoteNotificationCenter &RemoteNotificationCenter::current()
{
    // A function-local static, built on the first call and shared by every caller for the rest of
    // the process.
    static RemoteNotificationCenter center;
    return center;
}

RemoteNotificationCenter::RemoteNotificationCenter() = default;

void RemoteNotificationCenter::requestAuthorization(AuthorizationOptions options,
                                                    std::function<void(bool, std::optional<QString>)> completion)
{
    // Every requested option is recorded as granted and nothing is refused; a later call replaces
    // the earlier set rather than adding to it.
    m_granted = options;
    // Posted to the event loop, so the completion never runs inside the caller's own call; a null
    // completion is skipped.
    QTimer::singleShot(0, this, [completion = std::move(completion)] {
        if (completion)
            completion(true, std::nullopt);
    });
}

void RemoteNotificationCenter::getNotificationSettings(std::function<void(const QString &)> completion)
{
    // A flag reads Enabled only if the last requestAuthorization included it; before any request
    // all three read NotSupported.
    const QString description = QStringLiteral("<NotificationSettings authorizationStatus: Authorized, alert: %1, badge: %2, sound: %3>")
                                    .arg(m_granted.testFlag(Alert) ? u"Enabled" : u"NotSupported",
                                         m_granted.testFlag(Badge) ? u"Enabled" : u"NotSupported",
                                         m_granted.testFlag(Sound) ? u"Enabled" : u"NotSupported");
    // The description is built now and captured by value, so a requestAuthorization made before
    // the queued call runs does not change what this completion receives.
    QTimer::singleShot(0, this, [completion = std::move(completion), description] {
        if (completion)
            completion(description);
    });
}

void RemoteNotificationCenter::registerForRemoteNotifications()
{
    // deviceToken() runs when the queued call fires, not now, so a setTokenFilePath in between
    // changes which file is read.
    QTimer::singleShot(0, this, [this] { emit didRegisterForRemoteNotifications(deviceToken()); });
}

void RemoteNotificationCenter::deliver(const QVariantMap &payload)
{
    // The payload is the user's business: only its presence is logged.
    qCDebug(lcPush) << "push payload delivered with" << payload.size() << "keys";
    emit didReceiveRemoteNotification(payload);
}

void RemoteNotificationCenter::setTokenFilePath(const QString &path)
{
    m_tokenFilePath = path;
    // The token of another file.
    m_token.clear();
}

QString RemoteNotificationCenter::tokenFilePath() const
{
    // An explicit path wins; otherwise the token lives in the app's writable data location.
    if (!m_tokenFilePath.isEmpty())
        return m_tokenFilePath;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/push-device-token");
}

QByteArray RemoteNotificationCenter::deviceToken()
{
    // One token for the whole run, whatever becomes of its file meanwhile.
    if (!m_token.isEmpty())
        return m_token;

    const QString path = tokenFilePath();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        // Reading one byte past tokenLength tells an over-long file from an exact one: 33 bytes
        // fail the size check just as 31 do.
        const QByteArray token = existing.read(tokenLength + 1);
        if (token.size() == tokenLength) {
            m_token = token;
            return m_token;
        }
        qCWarning(lcPush) << "stored push token has the wrong length; making a new one";
    }

    QByteArray token(tokenLength, Qt::Uninitialized);
    // generate() fills whole 32-bit words, so this relies on tokenLength being a multiple of 4; 32
    // bytes are exactly 8 words, with no remainder.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(token.data()),
                                         reinterpret_cast<quint32 *>(token.data() + tokenLength));

    // The token's folder is created before the write so the file has somewhere to go.
    PrivateDirectory::create(QFileInfo(path).absolutePath());
    // What an earlier run killed while writing the token left beside it.
    AtomicFile::removeUnfinishedWrites(path);
    // Written whole or not at all: a file cut short (a full disk, a
    // file-size limit) would be replaced by a new token at every read.
    QString reason;
    if (!AtomicFile::write(token, path, reason))
        qCWarning(lcPush).noquote() << "cannot keep the push token (" + reason + "); it is used until the app quits";
    // Cached even when the write failed, so the run keeps one token, though the next start
    // generates another.
    m_token = token;
    return m_token;
}
