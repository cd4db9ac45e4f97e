// Tables of the optional boundary files "cyclic", "inflow" and "inspace",
// filled at the end of reading the control file and read by the flow,
// sediment and water-quality computations. The counters InflowFileRows and
// InspaceMode are in run_state.h; InspaceTime and InspaceTable (sized by
// F 294) in arrays.h.
#pragma once

// cyclic: one value per grid level 1 .. MaxCyclicLevels.
constexpr int MaxCyclicLevels = 499;
extern double CyclicValue2[MaxCyclicLevels + 1];  // velocity
extern double CyclicValue3[MaxCyclicLevels + 1];  // turbulent kinetic energy
extern double CyclicValue4[MaxCyclicLevels + 1];  // dissipation
extern int CyclicRead;                            // 1 when the file gave more than one level
// The profile gathered from the outflow group by the discharge boundary
// conditions (first F 174 integer negative): passes done, and 1 once gathered.
extern int CyclicPasses;
extern int CyclicProfileReady;

// inflow: [p][q], p = 0 .. MaxInflowP (cross-section point), q = 0 .. MaxInflowQ
// (vertical point); rows have one spare entry.
constexpr int MaxInflowP = 499;
constexpr int MaxInflowQ = 49;
constexpr int InflowRowLength = MaxInflowQ + 2;
extern double InflowU[MaxInflowP + 1][InflowRowLength];
extern double InflowV[MaxInflowP + 1][InflowRowLength];
extern double InflowW[MaxInflowP + 1][InflowRowLength];
extern double InflowK[MaxInflowP + 1][InflowRowLength];
extern double InflowEps[MaxInflowP + 1][InflowRowLength];
extern int InflowFileCols;  // largest q read; the largest p is InflowFileRows

// inspace: ten values per size fraction, constant in time (B data sets).
constexpr int InspaceValues = 10;
constexpr int MaxInspaceFixedSizes = 50;  // the largest number of fractions G 1 accepts
extern double InspaceFixed[MaxInspaceFixedSizes + 1][InspaceValues + 1];
// Each step of InspaceTable holds this many size groups of 20 values.
constexpr int InspaceTableSizes = 20;
extern int InspaceStep;  // time steps read (T data sets)

// Empties every table and counter above.
void resetBoundaryTables();
