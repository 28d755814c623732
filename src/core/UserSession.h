#pragma once

#include <QObject>

#include <atomic>

// The signed-in session as requests and screens see it. Every sign-out ends
// the session (MVDataHandler::logOutClearAccessToken): the generation moves
// on, so an answer to a request sent in an earlier generation is dropped
// before anything stores or shows it, and ended() lets the app take down
// what the old session left on the window, and tell the person why when
// the session was ended without their asking.
//
// One instance for the process; generation() may be read from any thread.
class UserSession : public QObject
{
    Q_OBJECT
public:
    using Generation = quint64;
    // Asked: the person signed out. Forced: the app signed out someone who
    // was signed in without their asking (the server no longer takes the
    // session).
    enum class Ending { Asked, Forced };
    Q_ENUM(Ending)

    [[nodiscard]] static UserSession &shared();

    [[nodiscard]] Generation generation() const { return m_generation.load(std::memory_order_acquire); }
    // True while no sign-out has happened since generation was read.
    [[nodiscard]] bool isCurrent(Generation generation) const { return generation == this->generation(); }

    // Starts the next generation, then emits ended() on the calling (main) thread.
    void end(Ending how = Ending::Asked);

signals:
    // endedGeneration is the one that just ended.
    void ended(UserSession::Generation endedGeneration, UserSession::Ending how);

private:
    UserSession() = default;
    Q_DISABLE_COPY_MOVE(UserSession)

    std::atomic<Generation> m_generation{0};
};
