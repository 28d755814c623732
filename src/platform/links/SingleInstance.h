#pragma once

#include "platform/links/LaunchRequest.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QLocalServer;
class StoresTurn;

// One running app per set of stores: the first start on a data folder
// becomes the app and listens on a local socket (owner-only, in the user's
// runtime folder); later starts on the same folder hand their link or push
// payload to it and quit. A later start never takes the socket from an app
// that still holds it.
//
// Starts take turns through a lock file in the data folder, beside the
// stores, whatever the environment says of the display, and the app keeps
// its turn for as long as it runs, until release(): an app that quits
// first stops answering (stopListening()), then saves for the last time and
// lets its turn go, so that a start meeting it waits for that and then
// becomes the app. Two apps never hold the turn, nor write the stores, at
// once; the system lets go of a turn when its process ends, however it
// ends. The app writes in the lock file where it listens, so that a start
// with another runtime folder finds it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // Longest message accepted from a peer, its end of line included; links
    // and payloads are small.
    static constexpr qint64 maxMessageSize = 64 * 1024;
    // How long a start waits for an app that holds the turn but no longer
    // answers, one that is quitting: its last saves take 3 s at most, even
    // on a disk that does not answer.
    static constexpr int quittingAppWaitMs = 10000;
    // The lock file's name in the data folder.
    static constexpr char lockFileName[] = "zuvel.lock";

    // How a hand-over to the running app went.
    enum class HandOver {
        Delivered,          // the running app has it
        NoRunningApp,       // nobody holds the socket: this start is the app
        TooLarge,           // refused before sending: longer than maxMessageSize
        Refused,            // the running app could not read it
        NoAnswer,           // the running app holds the socket but did not answer (busy)
        Closed,             // the app let go of the connection without a word: it is quitting
    };
    Q_ENUM(HandOver)

    enum class Listen {
        Listening,
        HeldByRunningApp,   // another app answers on the socket
        StillQuitting,      // an app keeps its turn, answering nobody, for longer than the wait
        Unreachable,        // an app holds the stores but listens nowhere this start can reach
        LockUnavailable,    // the lock file starts take turns with cannot be used: errorString()
        Failed,             // the socket cannot be made; the turn is kept all the same
    };
    Q_ENUM(Listen)

    // The app whose stores are in dataFolder, listening in runtimeFolder.
    SingleInstance(const QString &dataFolder, const QString &runtimeFolder, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // Where starts take turns: the lock file in the data folder.
    [[nodiscard]] QString lockPath() const;
    // Where this start listens once it is the app: named after the data
    // folder alone, in the runtime folder; "" without a runtime folder.
    [[nodiscard]] QString socketPath() const;

    // Sends the request to the app running on the same stores, where it
    // wrote that it listens (else on socketPath()), and waits (briefly) for
    // its answer.
    [[nodiscard]] HandOver sendToRunningInstance(const LaunchRequest &request, int timeoutMs = 2000) const;
    // A sentence for the user about a hand-over that did not happen.
    [[nodiscard]] static QString describe(HandOver outcome);

    // Takes the turn and starts listening. A socket left by a crashed
    // instance (nobody answers on it) is replaced; one a running app answers
    // on is left alone. While another holds the turn and nobody answers on
    // the socket (an app quitting, or a start looking), waits for the turn,
    // waitMs at most.
    [[nodiscard]] Listen listen(int waitMs = quittingAppWaitMs);
    [[nodiscard]] bool isListening() const;
    // Stops answering: the socket goes, and the connections not answered
    // yet are let go without a word, so that their starts wait for the turn.
    // The turn is kept.
    void stopListening();
    // stopListening(), and lets the turn go: the next start may become the
    // app. Once this app writes nothing more.
    void release();
    // Why the last listen() gave LockUnavailable: the file and the reason.
    [[nodiscard]] QString errorString() const { return m_error; }

signals:
    void requestReceived(const LaunchRequest &request);

private:
    void acceptConnections();

    QString m_dataFolder;
    QString m_runtimeFolder;
    QPointer<QLocalServer> m_server;
    // Held while this app has the turn.
    std::unique_ptr<StoresTurn> m_turn;
    QString m_error;
};
