// Water balance of a transient run, one log line per time step: what the
// inflow groups' faces gave the grid, what left it through the outflow
// groups (the discharge the pressure correction booked on the step's last
// pass, which for an outlet that follows the flow is not its series value;
// through outlet cells held by F 181 with F 234 1 or 2, the water their
// faces brought in from the reach on that pass), and the water the reach
// stored, from the levels of the grid points.
#pragma once

#include <string>
#include <vector>

// The water volume of the wet columns now (m3): each column's plan area
// times the mean depth of its four corner points.
double reachWaterVolume();

// Keeps the volume at the start of a transient run.
void startWaterBalance();

// Keeps the step's outflow through held outlet cells from the face fluxes
// of its last pass; called before the surface update, whose grid rebuild
// recomputes the face fluxes from the velocities.
void keepHeldOutletOutflow();

// Appends the step's line to "ravavu":
// "Water balance t = <s> s: in <m3/s> out <m3/s> m3/s, stored <m3> m3 in the step, <m3> m3 since the start"
void logStepWaterBalance();

// One such line read back: the step's time (s), in and out (m3/s), the water
// stored in the step and since the start (m3).
struct WaterBalanceLine {
    double t, in, out, step, sinceStart;
};

// Every "Water balance" line of a log's text, in order.
std::vector<WaterBalanceLine> waterBalanceLines(const std::string& log);
