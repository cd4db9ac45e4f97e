// Depth-averaged flow: the U and V equations of the 2D layer and of the
// hydrostatic 3D grid, and the pieces of the two drivers of F 68 (1
// hydrostatic, 3 depth-averaged; declared in flow_drivers.h) that the tests
// reach on their own.
#pragma once

// Equation types of momentumEquations2D.
constexpr int DepthAveragedBlock = 2;  // the 2D layer, 3D discharge terms gathered into it
constexpr int HydrostaticGrid = 3;     // the 3D grid under a column-wise uniform pressure

// Assembles and solves U, then V, over CellFirst..CellLast: wall laws,
// pressure gradient, discharges (type 2: gathered from the 3D columns into
// their 2D cells), Coriolis, wind (F 52, F 73), temperature density currents
// (F 67 1 with F 40 > 0), transient term (F 74), convection and diffusion,
// relaxation by VelocityRelaxation, F 66 blending. Leaves MaxResidual[1], [2]
// and CinvAp from U. Returns 1, with ErrorBreak = 1 and the cell's dump in
// the log, when a U diagonal vanishes (nothing is solved then), else 0.
int momentumEquations2D(int type);

// Steps of momentumEquations2D for the equation in `Equation` (1 or 2):
// The temperature density force (F 67 1, F 40 > 0; temperature Cwq[0]) added
// to Csource: type 3 on every cell of the columns whose top lies in
// CellFirst..CellLast, type 2 as column sums on the 2D cells.
void densityCurrentSources(int type);
// Cap and Csource of the 3D cells of the ordinary blocks set to 0.
void clearColumnTerms();
// Cap and Csource of every 3D column of the ordinary blocks added to its 2D cell.
void gatherColumnTerms();

// Copies the 2D solution into the 3D columns of the ordinary blocks: with
// allFields every cell of a column takes its 2D cell's Cpres, Cxvel, Cyvel,
// Ckinen, Cepsilon and Cgamma and Czvel = 0; otherwise the pressure only.
void transferToColumns(bool allFields);

// The reverse, for a flow read without the layer (a result file holds the
// cells of the grid as generated): every 2D cell takes the volume-weighted
// mean of its column's Cxvel, Cyvel, Ckinen, Cepsilon, Cpres and Cgamma
// (Cgammaz as Cgamma), and Czvel = 0.
void layerFromColumns();

// Vertical fluxes and velocities of the hydrostatic 3D grid from the
// continuity defects in Csource (the net horizontal inflow of each cell) of
// CellFirst..CellLast, by the fourth F 69 integer (0-4; others change nothing).
void hydrostaticVerticalFluxes();

// Test hook: when set, WaterSolveHystat and WaterSolve2D call it with their
// name instead of computing (nullptr: compute).
void setDepthAveragedObserver(void (*observer)(const char* driver));
