// Inflow and outflow of the discharge groups in the equation being assembled.
//
// Called after the face coefficients of every equation, before relaxation and
// solution. An inflow face with mass flux m (kg/(s m2)) and area A adds m A to
// Cap of its cell and m A p to Csource, p the inflow value of the equation:
// v nx s for U, v ny s for V (v = m / 1000, the inflow velocity), the group's
// kinflow for k and epsinflow for epsilon, 0 otherwise (W and the other
// equations get the inflow mass only). Outflow faces only mark their cell
// with -g in Cgroup; the fluxes and pressure correction treat them.
//
// The discharge of every group at the simulated time goes into
// GroupDischarge (kg/s): the group's discharge, or 1000 times the time series
// value (groups with faces and always groups 1 and 2). F 287 may replace the
// discharge of outflow groups by the water balance. The distribution over the
// faces follows one profile: recirculation of the outflow (F 174), the cyclic
// profile (F 174 > 0 and a profile from the file "cyclic" or gathered here),
// the file "inflow" (group 1), depth-weighted (F 524), uniform, logarithmic
// (F 202 1 or 2, in place of the uniform profile), or the coarse cells of the
// multi-level driver (CurrentLevel 2 and more). Each profile distributes
// exactly the group's discharge.
//
// The discharge editor may change a group meanwhile: each group's face count
// is read once per call and clamped to the record's capacity. No allocation.
#pragma once

// Applies the discharge groups to the equation of `Equation`. Serial.
void dischargeBoundary();

// The same for the five coupled fields of the fast flow loop: FastCoeff rows
// 0..4 get m A, Csourcem rows 0, 1, 3, 4 the U, V, k and epsilon inflow.
void dischargeBoundaryFast();

// Discharge of group g (kg/s) that balances the other groups and the change
// of stored volume: the sum over the other groups of their GroupDischarge,
// counted negative for those whose G 7 data set has a first integer other
// than 0, plus 1000 StorageChange / max(F 17, time between the last two
// surface updates); never below 0.
double balanceDischarge(int g);

// Forgets the once-per-list log notes (a new case or new face lists).
void resetDischargeNotes();
