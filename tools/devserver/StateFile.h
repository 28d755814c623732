#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QString>
#include <QTimer>

class DevStore;

// Where the server keeps what its clients change (accounts, one-time codes,
// sessions, orders, devices) from one run to the next: one JSON file, read
// as the server starts and written whole (QSaveFile: a new file, mode 0600,
// renamed over the old one) within SaveDelayMs of an answer that changed
// something, and once more as the server ends. While a server runs, the
// file is its alone (a lock file beside it). A file that cannot be read is
// set aside, and the server starts from its seed data.
class StateFile
{
    Q_DISABLE_COPY_MOVE(StateFile)

public:
    static constexpr int SaveDelayMs = 200;

    // seed: the seed data the store was loaded from, so that a file made
    // from other seed data can be told.
    StateFile(DevStore &store, QString path, const QByteArray &seed);

    // The file of a server on this port, in the server's own data folder
    // ($XDG_DATA_HOME/zuvel-devserver, else ~/.local/share/zuvel-devserver).
    [[nodiscard]] static QString defaultPath(quint16 port);

    [[nodiscard]] QString path() const { return m_path; }
    // Takes the file for this server alone, making its folder (mode 0700)
    // if need be; false with a reason when another server holds it.
    [[nodiscard]] bool claim(QString *error);
    // Puts what the file holds into the store (unless fresh, which starts
    // from the seed), writes the file as the store now is, and gives the
    // one line that says which it was.
    [[nodiscard]] QString open(bool fresh);
    // An answer went out: the state is written within SaveDelayMs if it changed.
    void answered();
    // Writes the state now if it differs from what the file holds; says
    // once, while writes fail, why.
    bool save();

private:
    [[nodiscard]] bool read(QString *reason, bool *otherSeed);

    DevStore &m_store;
    const QString m_path;
    const QString m_seed;
    QLockFile m_lock;
    QTimer m_timer;
    QByteArray m_written;
    bool m_failing = false;
};
