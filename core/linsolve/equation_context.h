// The equation context: the one equation being assembled and solved.
//
// Every transport equation is held in the same global arrays, one equation at
// a time, as
//
//     Cap[c] Cf[c] = sum over neighbours nb of a_nb Cf[nb] + Csource[c]
//
// The arrays themselves are case arrays (core/model/unstructured_arrays.h):
//   Cf                    the field being solved, re-pointed by the caller
//                         (Cxvel, Cyvel, Czvel, Cpcorr for the pressure
//                         correction, Ckinen, Cepsilon, Cconc[f], Cwq[m] ...)
//   Cf_old, Cf_old2       older copies of that field (transient terms only)
//   Cap                   central coefficient (after relaxation)
//   Cae Caw Can Cas Cat Cab        neighbours Ccelle ... Ccellb
//   Caee Caww Cann Cass Catt Cabb  second neighbours (K 6 of the equation 1)
//   CnoEast/CnbEast/CaEast/CaaEast and the west, south and north partners:
//                         non-conformal block sides (F 137 > 0); CnbEast[c][0]
//                         is the first of CnoEast[c] consecutive neighbours
//   Csource               source, relaxation term included
//   CinvAp, CinvAp2       1 / Cap of the U equation (and its F 171 form)
//   FastSolverWork, FastCoeff, Csourcem rows 0..4
//                         the five coupled fields of the fast flow loop, their
//                         inverse central coefficients and sources
//
// A pinned cell carries 1e30 (or 1e20) in Cap and 1e30 times its value in
// Csource. Element 0 of every field and the coefficient of a side without a
// neighbour are 0, so the solvers multiply instead of testing indexes.
//
// Order of one solve, as the flow steps do it: set Equation and Cf; write the
// coefficients; add sources and boundary conditions; add the neighbour sums
// to Cap; relax; MaxResidual[Equation] = 0 and computeResidual; the K 5
// correction; solveEquation.
#pragma once

#include "core/model/run_state.h"

// 1 U, 2 V, 3 W, 4 pressure correction, 5 k, 6 epsilon, 7 sediment,
// 8 + m water-quality constituent m.
extern int Equation;

// Reference value of each equation's residual (entries 1..6 are used; set by
// the flow initialisation from the inflow). Sized like MaxResidual so that any
// equation number indexes it safely.
extern double ResidualScale[MaxEquations];

// Net discharge of the discharge groups (kg/s), set with the pressure-correction
// source; the serial continuity residual subtracts it.
extern double NetGroupDischarge;

// Multigrid levels of the last buildMultigridLevels: one more than the number
// of levels (levels 1 .. MGLevelCount - 1; 0 before any build), and the block
// record of level 1 (level L is record MGLevelRecord + L - 1).
extern int MGLevelCount;
extern int MGLevelRecord;

// Working relaxation factors, copied from K 3 by the flow loops.
extern double VelocityRelaxation;  // all three momentum equations
extern double InvRelaxU;           // 1 / VelocityRelaxation
extern double PressureRelaxation;  // flow correction
extern double KinenRelaxation;
extern double EpsilonRelaxation;

// Symmetric sweeps of the point solver for an equation (K 4; three times as
// many for the pressure correction). Equations beyond the K 4 table take the
// default of 1.
int equationSweeps(int equation);
// Convection scheme of an equation (K 6; 1 = second order with the
// second-neighbour coefficients). Equations beyond the K 6 table have 0.
int equationScheme(int equation);

// The G 50 switch of a parallel step (integer 1..10): true when the step is to
// run its serial form. Integers 2, 4, 5, 6, 7, 8 and 9 switch at the value 1,
// integers 1, 3 and 10 at any value other than 0.
bool g50Serial(int integer);

// Starting values of the scalars above (no arrays are touched).
void resetEquationContext();
