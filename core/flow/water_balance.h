// Water balance of a transient run, one log line per time step: what the
// inflow groups' faces gave the grid, what the outflow groups' faces let out
// (the discharge the pressure correction booked on the step's last pass,
// which for an outlet that follows the flow is not its series value), and
// the water the reach stored, from the levels of the grid points.
#pragma once

// The water volume of the wet columns now (m3): each column's plan area
// times the mean depth of its four corner points.
double reachWaterVolume();

// Keeps the volume at the start of a transient run.
void startWaterBalance();

// Appends the step's line to "ravavu":
// "Water balance t = <s> s: in <m3/s> out <m3/s> m3/s, stored <m3> m3 in the step, <m3> m3 since the start"
void logStepWaterBalance();
