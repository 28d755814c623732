/*
 * Turns LinkTrace records to and from JSON and boils one trace down to a LinkTraceSummary.
 * summarize() walks each AnswerTrace and gathers end times, first-byte delays, silences and
 * arrival sizes into lists. It hands each list to Spread::of for its median, nearest-rank
 * ninetieth percentile and maximum, and LinkTraceSummary::text() prints those spreads through the
 * local helpers. toJson() and fromJson() use the same keys, and fromJson() puts -1 back where a
 * time or count is missing, the value the structs use for unknown.
 */
#include "support/LinkTrace.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// Times go out to a tenth of a millisecond: finer says nothing of a link.
double rounded(double ms)
{
    // Multiplies by ten, rounds to a whole number and divides back: 12.34 ms becomes 123.4, then
    // 123, then 12.3.
    return std::round(ms * 10.0) / 10.0;
}

// Milliseconds shown as seconds with one decimal: 1234 ms gives "1.2".
QString secondsText(double ms)
{
    return QString::number(ms / 1000.0, 'f', 1);
}

// Joins p50, p90 and max with slashes, either as seconds ("0.5/1.2/3.0") or as whole numbers
// rounded to the nearest ("512/1024/4096"); the count is left out.
QString spreadText(const Spread &spread, bool inSeconds)
{
    const auto figure = [inSeconds](double value) {
        return inSeconds ? secondsText(value) : QString::number(qint64(std::llround(value)));
    };
    return QStringLiteral("%1/%2/%3").arg(figure(spread.p50), figure(spread.p90), figure(spread.max));
}

} // namespace

// Adds up the bytes the client was actually handed, which can fall short of bytes, the length the
// server meant to send.
qint64 AnswerTrace::bytesCame() const
{
    qint64 total = 0;
    for (const LinkArrival &arrival : arrivals)
        total += arrival.bytes;
    return total;
}

QJsonObject LinkTrace::toJson() const
{
    QJsonArray answerArray;
    for (const AnswerTrace &answer : answers) {
        QJsonArray arrivalArray;
        for (const LinkArrival &arrival : answer.arrivals)
            arrivalArray.append(QJsonArray{rounded(arrival.ms), arrival.bytes});
        QJsonObject object{{QStringLiteral("path"), answer.path},
                           {QStringLiteral("bytes"), answer.bytes},
                           {QStringLiteral("lane"), answer.lane},
                           {QStringLiteral("connection"), answer.connection},
                           {QStringLiteral("askedMs"), rounded(answer.askedMs)},
                           {QStringLiteral("servedMs"), rounded(answer.servedMs)},
                           {QStringLiteral("headMs"), rounded(answer.headMs)},
                           {QStringLiteral("arrivals"), arrivalArray},
                           {QStringLiteral("endMs"), rounded(answer.endMs)},
                           {QStringLiteral("whole"), answer.whole}};
        // The key is left out for an answer that ended without an error, and fromJson() then reads
        // an empty string.
        if (!answer.error.isEmpty())
            object.insert(QStringLiteral("error"), answer.error);
        answerArray.append(object);
    }
    return {{QStringLiteral("name"), name},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("queueMs"), queueMs},
            {QStringLiteral("connections"), connections},
            {QStringLiteral("endMs"), rounded(endMs)},
            {QStringLiteral("linkSentBytes"), linkSentBytes},
            {QStringLiteral("linkSentPackets"), linkSentPackets},
            {QStringLiteral("linkDropped"), linkDropped},
            {QStringLiteral("answers"), answerArray}};
}

LinkTrace LinkTrace::fromJson(const QJsonObject &object)
{
    LinkTrace trace;
    trace.name = object.value(QLatin1String("name")).toString();
    trace.rate = object.value(QLatin1String("rate")).toInt();
    trace.queueMs = object.value(QLatin1String("queueMs")).toInt();
    trace.connections = object.value(QLatin1String("connections")).toInt();
    trace.endMs = object.value(QLatin1String("endMs")).toDouble();
    // A missing link count reads as -1, unknown, rather than 0, which would claim the link sent
    // nothing.
    trace.linkSentBytes = object.value(QLatin1String("linkSentBytes")).toInteger(-1);
    trace.linkSentPackets = object.value(QLatin1String("linkSentPackets")).toInteger(-1);
    trace.linkDropped = object.value(QLatin1String("linkDropped")).toInteger(-1);
    const QJsonArray answerArray = object.value(QLatin1String("answers")).toArray();
    for (const QJsonValue &value : answerArray) {
        const QJsonObject a = value.toObject();
        AnswerTrace answer;
        answer.path = a.value(QLatin1String("path")).toString();
        answer.bytes = a.value(QLatin1String("bytes")).toInteger();
        answer.lane = a.value(QLatin1String("lane")).toInt();
        // A missing connection or time reads as -1, the same unknown the struct starts with; lane
        // and bytes fall back to 0.
        answer.connection = a.value(QLatin1String("connection")).toInt(-1);
        answer.askedMs = a.value(QLatin1String("askedMs")).toDouble(-1);
        answer.servedMs = a.value(QLatin1String("servedMs")).toDouble(-1);
        answer.headMs = a.value(QLatin1String("headMs")).toDouble(-1);
        const QJsonArray arrivalArray = a.value(QLatin1String("arrivals")).toArray();
        for (const QJsonValue &arrival : arrivalArray) {
            const QJsonArray pair = arrival.toArray();
            // A pair that is too short reads 0 for its missing elements, since QJsonArray::at out
            // of range gives an undefined value.
            answer.arrivals.append(LinkArrival{pair.at(0).toDouble(), pair.at(1).toInteger()});
        }
        answer.endMs = a.value(QLatin1String("endMs")).toDouble(-1);
        answer.whole = a.value(QLatin1String("whole")).toBool();
        answer.error = a.value(QLatin1String("error")).toString();
        trace.answers.append(answer);
    }
    return trace;
}

Spread Spread::of(QList<double> values)
{
    Spread spread;
    spread.count = int(values.size());
    // No values: count 0 and every figure 0.
    if (values.isEmpty())
        return spread;
    std::sort(values.begin(), values.end());
    // Nearest rank takes the sorted element at ceil(fraction × n) − 1: with ten values p50 is
    // index 4 (the fifth smallest) and p90 index 8; with one value both are that value. values is
    // a copy, so sorting leaves the caller's list alone.
    const auto rank = [&values](double fraction) {
        const qsizetype at = qsizetype(std::ceil(fraction * double(values.size()))) - 1;
        return values.at(std::clamp<qsizetype>(at, 0, values.size() - 1));
    };
    spread.p50 = rank(0.5);
    spread.p90 = rank(0.9);
    spread.max = values.constLast();
    return spread;
}

LinkTraceSummary summarize(const LinkTrace &trace)
{
    LinkTraceSummary summary;
    summary.answers = int(trace.answers.size());
    // Each answer's head and arrival times are sorted into one timeline, which gives its
    // first-byte delay and its silences; arrival sizes from all answers go into one list.
    QList<double> ends, firstBytes, silences, arrivalBytes;
    double lastEnd = 0;
    for (const AnswerTrace &answer : trace.answers) {
        summary.bytes += answer.bytesCame();
        // Only answers that came whole feed the end-time spread and wholeAtMs; a failed answer's
        // endMs is not counted there.
        if (answer.whole) {
            ++summary.whole;
            ends.append(answer.endMs);
            lastEnd = std::max(lastEnd, answer.endMs);
        }
        // The head is the answer's first byte; Qt tells it just before the
        // body that came with it.
        QList<double> times;
        if (answer.headMs >= 0)
            times.append(answer.headMs);
        for (const LinkArrival &arrival : answer.arrivals) {
            times.append(arrival.ms);
            arrivalBytes.append(double(arrival.bytes));
        }
        std::sort(times.begin(), times.end());
        // First byte is the earliest of head and arrivals minus askedMs: asked at 100 with a head
        // at 340 gives 240. An answer with no askedMs or nothing timed adds none.
        if (!times.isEmpty() && answer.askedMs >= 0)
            firstBytes.append(times.constFirst() - answer.askedMs);
        // Gaps between consecutive times: times 340, 360 and 900 give silences 20 and 540. Only
        // these count toward longestSilenceCameOnMs, since bytes came after each.
        for (qsizetype i = 1; i < times.size(); ++i) {
            const double silence = times.at(i) - times.at(i - 1);
            silences.append(silence);
            summary.longestSilenceCameOnMs = std::max(summary.longestSilenceCameOnMs, silence);
        }
        // For an answer that never came whole, the wait from its last bytes to its end (or the
        // trace's end if it never ended) is one more silence, but not one that came on; a negative
        // span counts as 0.
        if (!answer.whole && !times.isEmpty()) {
            const double end = answer.endMs >= 0 ? answer.endMs : trace.endMs;
            silences.append(std::max(end - times.constLast(), 0.0));
        }
    }
    // wholeAtMs stays -1 if any answer failed or there were no answers.
    if (summary.answers > 0 && summary.whole == summary.answers)
        summary.wholeAtMs = lastEnd;
    summary.endMs = Spread::of(ends);
    summary.firstByteMs = Spread::of(firstBytes);
    summary.silenceMs = Spread::of(silences);
    summary.bytesPerArrival = Spread::of(arrivalBytes);
    // The rate runs to the moment all answers were whole, else to the trace's end: 30000 bytes
    // over 10000 ms gives 3000 B/s, and a span of 0 gives 0 rather than a division by zero.
    const double span = summary.wholeAtMs >= 0 ? summary.wholeAtMs : trace.endMs;
    summary.bytesPerSecond = span > 0 ? double(summary.bytes) * 1000.0 / span : 0;
    return summary;
}

// Begins with "whole at X s" when every answer came whole, otherwise "W of N answers whole"; the
// silence count follows its spread.
QString LinkTraceSummary::text() const
{
    return QStringLiteral("%1; answers ended (p50/p90/max) %2 s; first byte %3 s; silences %4 s (%5), the longest "
                          "that came on %6 s; bytes an arrival %7; %8 B/s")
        .arg(wholeAtMs >= 0 ? QStringLiteral("whole at %1 s").arg(secondsText(wholeAtMs))
                            : QStringLiteral("%1 of %2 answers whole").arg(whole).arg(answers),
             spreadText(endMs, true), spreadText(firstByteMs, true), spreadText(silenceMs, true),
             QString::number(silenceMs.count), secondsText(longestSilenceCameOnMs),
             spreadText(bytesPerArrival, false), QString::number(qint64(std::llround(bytesPerSecond))));
}
