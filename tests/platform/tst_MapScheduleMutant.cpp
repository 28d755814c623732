#include "MapScheduleScenarios.h"
#include "MapScheduleSimulation.h"

#include <QHashFunctions>
#include <QTest>

// One mutant of the map's schedule or memory (named by mapScheduleMutant,
// see map_schedule_mutants.txt), run through the suite's scenarios, then
// its mixes until one of them fails: the checks would catch that fault. A
// mutant every scenario and mix passes survives, and fails the test.

// Defined beside each mutant's copies: this file is compiled once for all.
extern const char mapScheduleMutant[];

class tst_MapScheduleMutant : public QObject
{
    Q_OBJECT
private slots:
    void killed()
    {
        // The scenarios first: a few milliseconds each. (Left out with
        // ZUVEL_MAP_SCHEDULE_SCENARIOS=0, to see what the mixes alone catch.)
        const bool scenarios = qEnvironmentVariable("ZUVEL_MAP_SCHEDULE_SCENARIOS", QStringLiteral("1")) != u"0";
        for (const MapScheduleScenarios::Scenario &scenario : scenarios ? MapScheduleScenarios::all()
                                                                         : QList<MapScheduleScenarios::Scenario>{}) {
            if (const QString failure = scenario.run(); !failure.isEmpty()) {
                qInfo().noquote() << "killed by the scenario" << scenario.name << ":" << failure;
                return;
            }
        }
        // The suite's own mixes, seeds 1 to 2,000, as many as run within the
        // test's time (Qt Test's five minutes a function, CTest's five for
        // the test): a busy machine runs fewer, and the test says so.
        const qint64 mostSeconds = qEnvironmentVariableIntValue("ZUVEL_MAP_MUTANT_SECONDS") > 0
                                       ? qEnvironmentVariableIntValue("ZUVEL_MAP_MUTANT_SECONDS")
                                       : 200;
        const MapScheduleSimulation::Outcome outcome = MapScheduleSimulation::runMixes(1, 2000, 0, true, mostSeconds);
        if (outcome.failures.isEmpty())
            qInfo() << "away while it answered in" << outcome.mixesWrongAway << "mixes, at most" << outcome.mostWrongAways;
        QVERIFY2(!outcome.failures.isEmpty() || !outcome.outOfTime,
                 qPrintable(QStringLiteral("the mutant %1 passed the %2 mixes of 2000 that ran within %3 s, the test's "
                                           "time on this machine: it survives them so far")
                                .arg(QLatin1String(mapScheduleMutant))
                                .arg(outcome.mixes)
                                .arg(mostSeconds)));
        QVERIFY2(!outcome.failures.isEmpty(),
                 qPrintable(QStringLiteral("the mutant %1 passed all %2 mixes")
                                .arg(QLatin1String(mapScheduleMutant))
                                .arg(outcome.mixes)));
        qInfo().noquote() << "killed by" << outcome.failures.constFirst();
    }
};

int main(int argc, char **argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    tst_MapScheduleMutant test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_MapScheduleMutant.moc"
