#pragma once

#include <QList>
#include <QString>

#include <functional>

// Short, fixed drives of the map's schedule on a virtual clock, each
// holding one rule its header states where the simulation's mixes meet it
// seldom: the cap of a tile's pause, a patience capped at missingPauseMs,
// a takeover's victim, a server's probes. Each says what broke, or nothing.
namespace MapScheduleScenarios {

struct Scenario
{
    QString name;
    std::function<QString()> run;
};

[[nodiscard]] QList<Scenario> all();

} // namespace MapScheduleScenarios
