#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtGlobal>

// How a view's answers came over a link, answer by answer, as a client saw
// them: when each was asked for, when the server read its request, when
// its head came, every lot of bytes the client was handed (when, how
// many), and when it ended. A real link's traces (PlainTileFetch over a
// ShapedLoopback) and a simulated one's are kept alike, so that one can be
// summarised (summarize()) and compared with the other, and written to and
// read from JSON. Times are milliseconds from the start of the run.
struct LinkArrival
{
    double ms = 0;
    qint64 bytes = 0;
};

struct AnswerTrace
{
    QString path;           // what was asked for
    qint64 bytes = 0;       // the body's length, as the server sends it
    int lane = 0;           // the client's lane (a manager of six connections)
    int connection = -1;    // which of the server's connections carried it; -1 unknown
    double askedMs = -1;    // the client asked for it
    double servedMs = -1;   // the server read its request; -1 unknown
    double headMs = -1;     // its head came; -1 never
    QList<LinkArrival> arrivals;  // body bytes as the client was handed them
    double endMs = -1;      // it ended (whole, failed or let go); -1 not by the trace's end
    bool whole = false;     // all its bytes came and it ended without an error
    QString error;          // why it ended otherwise

    [[nodiscard]] qint64 bytesCame() const;
};

struct LinkTrace
{
    QString name;           // what was run, e.g. "3KBps-12tiles-12conns"
    int rate = 0;           // the link's bytes a second
    int queueMs = 0;        // the link's queue
    int connections = 0;    // the client's connections at most
    double endMs = 0;       // when the trace stopped
    // What the link's filter counted over the run; -1 unknown.
    qint64 linkSentBytes = -1;
    qint64 linkSentPackets = -1;
    qint64 linkDropped = -1;
    QList<AnswerTrace> answers;

    [[nodiscard]] QJsonObject toJson() const;
    [[nodiscard]] static LinkTrace fromJson(const QJsonObject &object);
};

// The middle, the ninetieth percentile (nearest rank) and the largest of
// some figures, and how many there were; all 0 for none.
struct Spread
{
    int count = 0;
    double p50 = 0;
    double p90 = 0;
    double max = 0;

    [[nodiscard]] static Spread of(QList<double> values);
};

struct LinkTraceSummary
{
    int answers = 0;
    int whole = 0;            // answers that came whole
    qint64 bytes = 0;         // body bytes that came
    double wholeAtMs = -1;    // the last answer's end, when every one came whole; -1 else
    Spread endMs;             // when the answers that came whole ended
    Spread firstByteMs;       // from asked to the answer's first byte (its head)
    // Each silence of an answer: between its head and its bytes, one lot
    // and the next, and from its last bytes to its end (or the trace's)
    // where it never came whole.
    Spread silenceMs;
    // The longest silence after which an answer's bytes came on again: what
    // a rule that lets a silent answer go must outwait.
    double longestSilenceCameOnMs = 0;
    Spread bytesPerArrival;
    double bytesPerSecond = 0;  // of the view, to wholeAtMs (or the trace's end)

    // One line of the figures, in seconds and bytes.
    [[nodiscard]] QString text() const;
};

[[nodiscard]] LinkTraceSummary summarize(const LinkTrace &trace);
