// Water balance of a transient run, one log line per time step: what the
// inflow groups' faces gave the grid, what left it through the outflow
// groups (the discharge the pressure correction booked on the step's last
// pass, which for an outlet that follows the flow is not its series value;
// through outlet cells held by F 181 with F 234 1 or 2, the water their
// faces brought in from the reach on that pass), and the water the reach
// stored, from the levels of the grid points.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The water volume of the wet columns now (m3): each column's plan area
// times the mean depth of its four corner points.
double reachWaterVolume();

// Keeps the volume at the start of a transient run (a flow run's, or a
// sediment run's before its first step).
void startWaterBalance();

// Keeps the volume at the start of a sediment run's step: the bed change of
// the step before moved the levels, and the water it displaced is the
// sediment's books', not the flow's. The line's "since the start" sums the
// steps' own storage. A step whose flow is computed again from the same time
// (the first step on the bed's own roughness) starts its balance again from
// where it began: its last line books it once.
void startStepWaterBalance();

// Keeps the step's outflow through held outlet cells from the face fluxes
// of its last pass; called before the surface update, whose grid rebuild
// recomputes the face fluxes from the velocities.
void keepHeldOutletOutflow();

// Appends the step's line to "ravavu":
// "Water balance t = <s> s: in <m3/s> out <m3/s> m3/s, stored <m3> m3 in the step, <m3> m3 since the start"
void logStepWaterBalance();

// In a transient run, after an inner iteration in which the monitor built a
// new grid (a flushing restart) and after the step's surface update (which
// rebuilds it): true
// when an inflow group with a discharge has no way in (dryInflowGroup; the
// levels of its columns are read after the update, levels true). Then the log says so, with the group, its
// columns and the surface and bed levels there, and the run's end line
// (returned in text) with what a transient run starts from and the
// settings the docs give it: the steps after would book the inflow on no
// face while the level changes store water that nothing brought (a flume
// from rest stored 5 m3 in the step its inflow dried, 'in' 0). fromRest:
// the run did not start from a result.
bool dryInflowStops(double time, bool fromRest, bool levels, char* text, std::size_t size);

// dryInflowStops at the current time with the stop's text put into the status
// line; a step of another run (ownRun false: a sediment run's) also records
// the stop and raises ErrorBreak, which ends that run.
bool dryInflowStopsStep(bool fromRest, bool levels, bool ownRun);

// One such line read back: the step's time (s), in and out (m3/s), the water
// stored in the step and since the start (m3).
struct WaterBalanceLine {
    double t, in, out, step, sinceStart;
};

// Every "Water balance" line of a log's text, in order.
std::vector<WaterBalanceLine> waterBalanceLines(const std::string& log);
