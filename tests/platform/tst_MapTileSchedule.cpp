#include "MapScheduleScenarios.h"
#include "MapScheduleSimulation.h"

#include <QHashFunctions>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// What a map's person waits on, by simulation: the map's schedule driven on
// a virtual clock by model servers, links and persons, some thousands of
// mixes a run.
//
// Each mix draws a server: its link (loopback; slow, of 1 to 12 KB/s, with a
// queue of 5 s; or of 50 to 500 KB/s), over which every request and answer
// goes by a model of TCP (TcpLinkModel, calibrated against a link the
// kernel shapes: segments, connections served in turns, slow start,
// losses, time-outs that back off, the map's keep-alive probes and TCP's
// giving a connection up), its delay, interim heads before each answer;
// tiles good, missing, broken for good, trickling at any rate and claimed
// size, stalling, failing with a page that trickles, or refused; outages
// of seconds to an hour in which connections are refused, go unanswered or
// are answered 503, some flapping. And a person: pans, bursts of pans by
// keys, zooms, leaving and coming back to the same map or a new one. The
// schedule is told each request's connection as TCP makes it (with TCP's
// time-out on it) and what the connection carries, as the loader tells it.
// Each mix asserts what the person waits on:
// - a good tile on screen is whole within the link's own time for what it
//   carried meanwhile, as TCP carries it (but for the good answers the map
//   threw away), the time the link carried nothing (TCP waiting on its
//   time-outs), and about a deadline, of being wanted (after an outage, of
//   the server's return);
// - nothing of an honest link is let go, whatever its rate and loss, and
//   nothing thrown away;
// - the server is taken for away only when nothing asked of it is still to
//   be answered, never on failures none of which came with its status (but
//   those of requests asked in an outage), and seldom while it answers;
// - a server away costs about two requests a minute, besides one for each
//   place the person looks at that was not tried yet;
// - a tile the server does not serve is asked for no more often than its
//   growing pause allows, and again within its longest pause;
// - a standing view asks nothing;
// - no lane is asked more than it holds, nor lends more places.
// And each mix holds every rule the schedule's header states where it acts,
// for every answer and every tile:
// - a request still making its connection, or an answer begun, is never
//   let go for its silence, but one begun and silent past TCP's give-up;
// - an answer not begun on its connection is let go no sooner than its
//   deadline, TCP's recovery of its first segment and its patience, nor
//   kept past them; a patience no longer than stated (thirty turns, a turn
//   bounded by the answers out, the largest arrival lately and the fastest
//   tile; half as long again as a silence lately; TCP's back-off),
//   missingPauseMs at most, or TCP's recovery;
// - an answer whose bytes still come in bits, fewer than
//   minimumBytesPerSecond over a deadline since its head, is let go as a
//   trickle, and no other;
// - a failure's page is let come a sixteenth of a deadline only where it
//   says it is short;
// - each fault pauses its tile the retry pause, doubled for each further
//   fault in a row, at most missingPauseMs where it failed alone (and it did
//   where the server answered what was asked as late), else two retry
//   pauses; a verdict missingPauseMs;
// - the server is taken for away only on the stated count of failures in a
//   row, with nothing asked as late answered, none known to fail alone,
//   nothing to come; and as soon as those hold; anything it answers brings
//   it back, and what went into its silence, its connection not made, is
//   asked again;
// - a probe goes a retry pause after, and two after the last failed, or
//   when someone looks again, and asks first for a tile the server sent;
// - a tile waits only while no connection of its lane is free and no
//   answer silent a deadline may lend it its place (the longest silent
//   first), and goes in the queue's order; an answer gives way to a tile
//   on screen only far slower, come a while, not about to end, the slowest
//   first.
//
// Rules the mixes meet seldom (a pause's cap, a patience capped, the
// victim of a takeover, a server's probes, 408 and 429, a link without
// room, TCP's give-up) are each held by a short drive of the schedule of
// its own: MapScheduleScenarios.
//
// The suite runs the same mixes every time, so that a run passes or fails
// whatever machine it is on, spread over the machine's cores; a failing mix
// names its seed.
//   ZUVEL_MAP_SCHEDULE_MIXES    how many mixes to run (2,000 by default)
//   ZUVEL_MAP_SCHEDULE_SEED     the first seed (1 by default)
//   ZUVEL_MAP_SCHEDULE_SECONDS  run mixes for that long instead, from a
//                               fresh seed unless one is given, and name
//                               every failing seed at the end
//   ZUVEL_MAP_SCHEDULE_MIX      the seed of one mix to run alone, telling
//                               what happens in it

namespace {

quint64 settingOr(const char *name, quint64 otherwise)
{
    bool ok = false;
    const quint64 value = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? value : otherwise;
}

void report(const MapScheduleSimulation::Outcome &outcome)
{
    qInfo().noquote() << outcome.mixes << "mixes; the longest wait for a good tile" << outcome.longestWaitMs
                      << "ms, the closest to its bound" << QString::number(outcome.worstShare, 'f', 2) << "of it;"
                      << outcome.wasted << "of" << outcome.carried << "bytes let go;" << outcome.failingRequests
                      << "of" << outcome.requests << "requests for tiles the server does not serve; the server taken for"
                      << "away while it answered in" << outcome.mixesWrongAway
                      << "mixes, at most" << outcome.mostWrongAways << "times";
}

} // namespace

class tst_MapTileSchedule : public QObject
{
    Q_OBJECT
private slots:
    void scenarios_data()
    {
        QTest::addColumn<QString>("name");
        for (const MapScheduleScenarios::Scenario &scenario : MapScheduleScenarios::all())
            QTest::newRow(qPrintable(scenario.name)) << scenario.name;
    }
    void scenarios()
    {
        QFETCH(QString, name);
        const QList<MapScheduleScenarios::Scenario> all = MapScheduleScenarios::all();
        const auto scenario = std::find_if(all.cbegin(), all.cend(), [&name](const auto &s) { return s.name == name; });
        QVERIFY(scenario != all.cend());
        const QString failure = scenario->run();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void mixes()
    {
        if (qEnvironmentVariableIsSet("ZUVEL_MAP_SCHEDULE_MIX")) {
            const quint64 seed = settingOr("ZUVEL_MAP_SCHEDULE_MIX", 0);
            QLoggingCategory::setFilterRules(QStringLiteral("zuvel.platform.map.schedule.debug=true"));
            MapScheduleSimulation simulation(seed, true);
            qInfo().noquote() << "mix" << seed << ":" << simulation.describe();
            const QString failure = simulation.run();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        // The same mixes on every run, so that a run passes or fails
        // whatever machine it is on; more, from a fresh seed, when asked to
        // run for a time, naming every failing seed at the end.
        const bool timed = qEnvironmentVariableIsSet("ZUVEL_MAP_SCHEDULE_SECONDS");
        const quint64 first = settingOr("ZUVEL_MAP_SCHEDULE_SEED",
                                        timed ? QRandomGenerator::global()->generate64() >> 16 : 1);
        const qint64 seconds = qint64(settingOr("ZUVEL_MAP_SCHEDULE_SECONDS", 0));
        const quint64 count = timed ? 0 : settingOr("ZUVEL_MAP_SCHEDULE_MIXES", 2000);
        qInfo().noquote() << "first seed" << first;
        const MapScheduleSimulation::Outcome outcome = MapScheduleSimulation::runMixes(first, count, seconds, false);
        report(outcome);
        for (const QString &failure : outcome.failures)
            qWarning().noquote() << failure;
        QVERIFY2(outcome.failures.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 mixes failed; the first: %3")
                                .arg(outcome.failures.size())
                                .arg(outcome.mixes)
                                .arg(outcome.failures.value(0))));
    }
};

int main(int argc, char **argv)
{
    // Hashes iterate alike in every run, so that a seed replays alike.
    QHashSeed::setDeterministicGlobalSeed();
    // Explored for long, the run must end with its count and its failing
    // seeds, not in the test function's watchdog.
    if (const qint64 seconds = qint64(settingOr("ZUVEL_MAP_SCHEDULE_SECONDS", 0)); seconds > 0)
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((seconds + 600) * 1000));
    tst_MapTileSchedule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MapTileSchedule.moc"
