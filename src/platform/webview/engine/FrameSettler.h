#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>

class QWidget;

// Deletes what showed a page (a view, a page taken out of its view, the
// profile after its pages) once the engine has stopped drawing it. Qt
// WebEngine 6.4 ends the process ("pure virtual method called") when the
// item a page is drawn in is deleted while the engine's compositor thread
// hands it a frame. A page hidden is handed one frame more at most (the
// one without it, or one under way; never two of 300 views let go while
// they drew), within 1.6 s on a machine kept busy by every core (load
// average 30-60). What is given here has been hidden; it goes once
// no frame has come for kAfterFrameMs after that one, or for
// kWithoutFrameMs when none came, and after all given before it: in the
// order given.
//
// The frame without a page is made on the application's thread, in the
// engine's work that the event loop runs; as the application goes
// (flush()), with the loop no longer turning, only a frame already under
// way can still come: when none has come, what was given goes once
// kQuitWithoutFrameMs have passed since the loop stopped.
class FrameSettler : public QObject
{
    Q_OBJECT

public:
    // After a frame handed over since the page was hidden, should another
    // follow all the same.
    static constexpr int kAfterFrameMs = 500;
    // When no frame comes: more than twice the latest one was seen to come.
    static constexpr int kWithoutFrameMs = 4000;
    // As the application goes, when no frame comes: more than twice the
    // latest frame seen under way as the event loop stopped (505 ms, every
    // core busy; a page still but for a line changed every 300 ms).
    static constexpr int kQuitWithoutFrameMs = 1200;

    explicit FrameSettler(QObject *parent = nullptr);
    ~FrameSettler() override;
    Q_DISABLE_COPY_MOVE(FrameSettler)

    // The items the engine draws the pages in, within holder (a view):
    // what a frame is handed to.
    [[nodiscard]] static QList<QObject *> frameReceivers(const QWidget *holder);

    // Takes goner, hidden and left by the screens already, and deletes it
    // once frames have settled (as above) and all given before it have
    // gone. Something never drawn in (a profile) goes as soon as those
    // before it have.
    void settle(QObject *goner, const QList<QObject *> &frames, bool drawn = true);
    // As the application object goes (without an event loop that quit),
    // Qt can no longer delete a widget that holds a page's widget: of a
    // view, only its page is deleted then.
    enum class Views { Deleted, PagesOnly };
    // Deletes all it holds, in order, each as soon as its frames have
    // settled, waiting for that for waitMs at most, without turning the
    // event loop (as the application goes, the loop having stopped).
    void flush(int waitMs, Views views = Views::Deleted);
    // How many are waiting to go.
    [[nodiscard]] qsizetype pending() const { return qsizetype(m_goners.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Goner
    {
        QPointer<QObject> object;
        QList<QPointer<QObject>> frames;
        // Since it was hidden, or since its last frame.
        QElapsedTimer quiet;
        bool drawn = true;
        bool framed = false;
    };

    [[nodiscard]] bool settled(const Goner &goner) const;

    void sweep(bool waitingAnyway, Views views = Views::Deleted);
    void deliverFrames();

    std::deque<Goner> m_goners;
    QTimer m_sweep;
    // Since the event loop stopped, while flush() runs.
    QElapsedTimer m_loopStopped;
};
