/*
 * Holds the storage of the boundary tables and puts it back to its initial state between cases,
 * clearing values together with the counters and flags that describe them.
 */
#include "core/model/boundary_tables.h"

#include <cstring>

double CyclicValue2[MaxCyclicLevels + 1];
double CyclicValue3[MaxCyclicLevels + 1];
double CyclicValue4[MaxCyclicLevels + 1];
int CyclicRead = 0;
int CyclicPasses = 0;
int CyclicProfileReady = 0;

// Each table has 500 rows of 51 doubles, with q = 50 the spare entry.
double InflowU[MaxInflowP + 1][InflowRowLength];
double InflowV[MaxInflowP + 1][InflowRowLength];
double InflowW[MaxInflowP + 1][InflowRowLength];
double InflowK[MaxInflowP + 1][InflowRowLength];
double InflowEps[MaxInflowP + 1][InflowRowLength];
int InflowFileCols = 0;

double InspaceFixed[MaxInspaceFixedSizes + 1][InspaceValues + 1];
int InspaceStep = 0;

void resetBoundaryTables() {
    // sizeof gives the full table size only because these are true arrays; for a pointer it would
    // cover just 8 bytes or so.
    std::memset(CyclicValue2, 0, sizeof CyclicValue2);
    std::memset(CyclicValue3, 0, sizeof CyclicValue3);
    std::memset(CyclicValue4, 0, sizeof CyclicValue4);
    CyclicRead = 0;
    CyclicPasses = 0;
    CyclicProfileReady = 0;
    std::memset(InflowU, 0, sizeof InflowU);
    std::memset(InflowV, 0, sizeof InflowV);
    std::memset(InflowW, 0, sizeof InflowW);
    std::memset(InflowK, 0, sizeof InflowK);
    std::memset(InflowEps, 0, sizeof InflowEps);
    InflowFileCols = 0;
    std::memset(InspaceFixed, 0, sizeof InspaceFixed);
    InspaceStep = 0;
}
