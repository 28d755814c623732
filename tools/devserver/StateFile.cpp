/*
 * Binds a DevStore to one JSON file: claim locks the file for this server, open fills the store
 * from it (or sets a broken file aside) and writes it back, answered arms a single-shot timer
 * after each reply, and save writes the whole store. The seed is kept only as its SHA-256 in hex,
 * which read compares to tell a file made from other seed data. save skips the disk whenever the
 * serialized bytes equal those it last wrote, so saving after an answer that changed nothing costs
 * no write.
 */
#include "StateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

#include "Console.h"
#include "DevStore.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto Format = "zuvel-devserver-state";
constexpr int Version = 1;

void warn(const QString &line)
{
    std::fputs(qPrintable(u"devserver: "_s + line + u'\n'), stderr);
}

} // namespace

StateFile::StateFile(DevStore &store, QString path, const QByteArray &seed)
    : m_store(store)
    , m_path(std::move(path))
    , m_seed(QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha256).toHex()))
    , m_lock(m_path + u".lock"_s)
{
    // Single-shot and started only when idle, so a burst of answers gives one save within
    // SaveDelayMs of the first.
    m_timer.setSingleShot(true);
    m_timer.setInterval(SaveDelayMs);
    // The result is dropped here because save itself reports failures.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { (void)save(); });
}

QString StateFile::defaultPath(quint16 port)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/zuvel-devserver/state-%1.json"_s.arg(port);
}

bool StateFile::claim(QString *error)
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            *error = u"cannot make the folder %1 for its state"_s.arg(folder);
            return false;
        }
        // Its sessions and password hashes are for this user alone.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Stale only once the server that held it has gone.
    m_lock.setStaleLockTime(0);
    // A zero timeout returns at once instead of waiting for the other server to let go.
    if (m_lock.tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    // Only a lock that another process holds, with readable owner details, is reported by pid; any
    // other failure, such as no permission, gets the generic message.
    if (m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &application)) {
        *error = u"%1 is in use by another development server (pid %2); give this one another file with --state FILE"_s.arg(m_path).arg(pid);
    } else {
        *error = u"cannot lock %1 (%2.lock)"_s.arg(m_path, m_path);
    }
    return false;
}

bool StateFile::read(QString *reason, bool *otherSeed)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *reason = u"not JSON: %1"_s.arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    // Both must match; a missing key reads as an empty string or 0 and so fails.
    if (root.value(u"format").toString() != QLatin1StringView(Format) || root.value(u"version").toInt() != Version) {
        *reason = u"not a state file of this server"_s;
        return false;
    }
    // restore fills reason itself on failure; otherSeed is set only after a successful restore.
    if (!m_store.restore(root.value(u"state").toObject(), reason))
        return false;
    *otherSeed = root.value(u"seed").toString() != m_seed;
    return true;
}

QString StateFile::open(bool fresh)
{
    QString line;
    if (fresh) {
        line = u"accounts, sessions and orders start from the seed data again (--fresh), and are kept in %1"_s.arg(m_path);
    } else if (!QFileInfo::exists(m_path)) {
        line = u"accounts, sessions and orders start from the seed data, and are kept in %1"_s.arg(m_path);
    } else {
        QString reason;
        bool otherSeed = false;
        if (read(&reason, &otherSeed)) {
            line = u"accounts, sessions and orders go on from %1%2 (--fresh starts from the seed data again)"_s.arg(
                m_path, otherSeed ? u", which was made from other seed data"_s : QString());
        } else {
            const QString aside = m_path + u".unreadable"_s;
            // QFile::rename fails when the target exists, so an older unreadable copy is dropped
            // first.
            QFile::remove(aside);
            const bool setAside = QFile::rename(m_path, aside);
            line = u"%1 could not be read (%2), %3; accounts, sessions and orders start from the seed data"_s.arg(
                m_path, reason, setAside ? u"so it is kept as %1"_s.arg(aside) : u"so it is replaced"_s);
        }
    }
    (void)save();
    return line;
}

void StateFile::answered()
{
    if (!m_timer.isActive())
        m_timer.start();
}

bool StateFile::save()
{
    // An explicit save also cancels the pending timed one.
    m_timer.stop();
    const QJsonObject root{
        {u"format"_s, QLatin1StringView(Format)},
        {u"version"_s, Version},
        {u"seed"_s, m_seed},
        {u"state"_s, m_store.state()},
    };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // m_written starts empty, so the first save always writes.
    if (bytes == m_written)
        return true;
    QSaveFile file(m_path);
    // QSaveFile writes to a temporary file and commit renames it over the old one, so a failed
    // step leaves the old file as it was.
    const bool saved = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit();
    if (!saved) {
        // Warns only on the first failure of a run; the recovery line below marks its end.
        if (!m_failing)
            warn(u"cannot save its state to %1 (%2); it tries again at the next change and as it ends"_s.arg(m_path, file.errorString()));
        m_failing = true;
        return false;
    }
    if (m_failing)
        Console::line(u"its state is saved in %1 again"_s.arg(m_path));
    m_failing = false;
    m_written = bytes;
    return true;
}
