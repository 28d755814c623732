#pragma once

#include "platform/links/LaunchRequest.h"

#include <QObject>
#include <QPointer>

class QLocalServer;

// One running app per user: the first instance listens on a local socket
// (owner-only), later ones hand their link or push payload to it and quit.
// A later start never takes the socket from an app that still holds it.
//
// Starts take turns through a lock file next to the socket, and the app
// keeps its turn for as long as it runs, until release(): an app that
// quits first stops answering (stopListening()), then saves for the last
// time and lets its turn go, so that a start meeting it waits for that and
// then becomes the app. Two apps never hold the turn, nor write the stores,
// at once; the system lets go of a turn when its process ends, however it
// ends.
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
        LockUnavailable,    // the lock file starts take turns with cannot be used: errorString()
        Failed,             // the socket cannot be made; the turn is kept all the same
    };
    Q_ENUM(Listen)

    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // The socket name for one running app: the same key (the user's data
    // folder and desktop session, say) gives the same name.
    [[nodiscard]] static QString serverNameFor(const QString &sessionKey);

    // Sends the request to a running instance and waits (briefly) for its
    // answer.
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
    // Why the last listen() gave LockUnavailable: the file and the system's
    // reason.
    [[nodiscard]] QString errorString() const { return m_error; }

signals:
    void requestReceived(const LaunchRequest &request);

private:
    void acceptConnections();
    [[nodiscard]] QString socketPath() const;

    QString m_serverName;
    QPointer<QLocalServer> m_server;
    // The lock file, open and locked while this app has the turn; -1 else.
    int m_turn = -1;
    QString m_error;
};
