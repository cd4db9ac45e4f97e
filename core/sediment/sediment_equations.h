// The suspended-sediment equations of one time step of the sediment run: the
// neighbour coefficients of every face (convective flux less the settling
// flux, turbulent diffusion with a Schmidt number and power-law damping, or a
// second-order upwind scheme), the optional turning of the near-bed velocities
// by the transverse bed slope, the central coefficients with the time term,
// the bed-slope terms and the deferred correction.
//
// Coefficient arrays by the side code of the owning cell:
//   side code         1 s   2 e   3 n   4 w   5 b       6 t
//   one fraction      Cas   Cae   Can   Caw   Cab       Cat
//   several (Sizes)   Cas   Cae   Can   Caw   Cfrac1[k] Cfrac2[k]
//   per fraction      Cfrac6 Cfrac3 Cfrac5 Cfrac4 Cfrac1 Cfrac2   (F 78 5..9)
// Several fractions (or F 37 3) assemble Capm[k] and Csourcem[k], one
// fraction Cap and Csource.
#pragma once

// Face-range coefficient routines (faces first..last, inclusive).
// One fraction: the one-fraction arrays, with the fall velocity of fraction 1.
void sedimentCoefficients(int first, int last);
// Several fractions: a pass per fraction; the lateral arrays are shared by
// every fraction (the last pass remains), the vertical ones per fraction.
void sedimentCoefficientsSizes(int first, int last);
// All six sides per fraction (F 78 5..9); nothing in the second-order scheme.
void sedimentCoefficientsSettling(int first, int last);
// Lateral faces only, first-order upwind without Schmidt number or power law
// (after the near-bed velocities are turned).
void sedimentCoefficientsUpwind(int first, int last);

using SedimentCoefficientRoutine = void (*)(int first, int last);
// The routine the case's options select: F 78 5..9 the per-fraction settling
// routine; one fraction with F 37 at most 2 the one-fraction routine;
// otherwise the several-fraction routine.
SedimentCoefficientRoutine sedimentCoefficientRoutine();

// Turns the velocities of the bottom cells of BedCellFirst..BedCellLast by
// the transverse bed slope (saving them in Cxvel_old, Cyvel_old), recomputes
// the face fluxes and the lateral upwind coefficients from them, and restores
// the velocities; the face fluxes keep the turned values.
void deflectNearBedVelocities();

// The turning factor a of a bottom cell: u += a v, v -= a u. 0 for a cell
// without horizontal velocity or without turbulent energy.
double deflectionFactor(int bedCell);

// Central coefficients and sources over CellFirst..CellLast: the time term
// 1000 Cvol / F 17 plus the neighbour coefficients (in the second-order
// scheme the second-neighbour ones too), source time term x Cconc_old.
void assembleSedimentCentral();

// The second-order scheme of one fraction (F 63 1) is in use and its
// second-neighbour arrays exist.
bool sedimentSecondOrder();
// The second-order scheme's share of a bottom cell's balance (F 37 1): what
// cell c receives through its own second-neighbour coefficients, and the
// second-neighbour coefficients the cells two away hold for c (its outflow
// towards them, usually negative). Without them the bed under a suspension
// that thins upwards takes the settling of the cell above at 1.5 times its
// concentration, less nothing for the cell above that.
double secondNeighbourInflow(int c, const double* conc);
double secondNeighbourOutflow(int c);

// F 417 1: the settling of rising fractions (negative fall velocity) moved
// between the top and the bottom cells' central coefficients.
void risingFractionCorrection();

// The central coefficients (Cap, or Capm of every fraction) of the cells of
// CellFirst..CellLast take the water each cell sends out through its faces
// less the water its faces and inflow terms bring in. The upwind form holds
// only what enters, and leaves a cell as much water as came in: where the
// faces do not balance (a flow that stores water under a rising surface or
// gives it up, a flow not yet converged, face fluxes of a rebuilt grid) it
// made or lost the sediment of that water. With the net outflow every cell
// keeps the sediment its water brings, and the equation adds up to the
// inflow less the outflow. Outlet cells (their water leaves through the group
// and is booked as outflow), nested interface cells and non-conformal cells
// keep the plain form. A coefficient never falls below the cell's time
// term. To be called after the inflow terms of the step.
void addNetWaterOutflow();

// One step of the suspended-sediment equations over the current ranges:
// Equation 7, eddy viscosity, coefficients, deflection, central coefficients,
// bed-slope terms, deferred correction per fraction, rising fractions.
// Returns 1 when ErrorBreak is set after the coefficients (nothing further is
// done), else 0.
int assembleSedimentEquations();

// Refuses, before the sediment run steps, the scheme combinations the
// equations cannot carry: the log gets the reason and the process ends with
// -1. F 78 21..29 with one fraction and F 37 1 or 2 only warns. Returns 0
// when the case may run.
int checkSedimentSchemes();
