// Preparation of a flow computation on the current grid.
//
// initFlow is called once at the start of every flow driver, of the
// constituent transport and of the run letters that need a flow state. On
// every call it sets:
//  - the face area of every group with a discharge, and the inflow k and
//    epsilon of each inflow group from its mean velocity (or F 200 1/2),
//  - the residual scales ResidualScale[1..6]: momentum M = 0.1 + sum Q u,
//    continuity E = 10 + sum Q (kg/s), k and epsilon E k0 and E e0 (the last
//    inflow group's values), with the wind of F 52 (its force on the surface
//    added to M, a tenth of it to E) and the F 200 2 overrides;
//    without an inflow group and wind, [5] and [6] keep their values,
//  - the working relaxation factors from K 3 (outside the open ranges
//    (0.001, 2), (0.01, 2) for k and epsilon: the lower bound),
//  - record 0 of the block table (the whole grid) and the roughness of every
//    cell (F 16 or (26/M)^6 from W 1, written back to F 16; F 90, F 152).
// When no flow field exists yet (FlowInitialized 0) it also writes the log
// line of the relaxation factors and sets the initial fields: zero velocity
// and pressure, k0 and e0 (or the last G 18 data set), the hydrostatic
// pressure of F 181 and F 236, zero face fluxes, the F 143 column fields.
// The temperature and constituent profiles of G 40, G 41 and F 69 are set on
// every call. initFlow does not set FlowInitialized. Serial; O(cells + faces).
#pragma once


// A G 41 data set whose variable is not one of the F 50 water-quality
// variables ends the process with exit code 1 and a log message. The result
// is 0.
int initFlow();

// The set-up shared by the drivers that start from the grid in memory: the
// geometry, initFlow, and on the first start the discharge boundary and the
// face fluxes; FlowInitialized is then 1.
void startFlowFields();
