#include "core/model/case_params.h"
#include "core/model/boundary_tables.h"

int F101Smallest = 0;
int F113Copy = 0;
double CohesionTable[MaxCohesionEntries + 1];
int F159Flag = 0;
int F159Fifth = 0;
int F168Flag = 0;
double F237Discharge[MaxF237Groups + 1];
int F263ZeroGradient[MaxF237Groups + 1];
double F247Flag = 6.5e7;
double F247SecondDerived = 0;

void resetF2Params() {
    F101Smallest = 0;
    F113Copy = 0;
    for (double& c : CohesionTable) c = 0.0;
    F159Flag = 0;
    F159Fifth = 0;
    F168Flag = 0;
    for (double& q : F237Discharge) q = -1.0;
    for (int& z : F263ZeroGradient) z = -1;
    F247Flag = 6.5e7;
    F247SecondDerived = 0;
    // F 174 and F 294 decide how the optional boundary files are read; their
    // tables start empty with every reading of the control file.
    resetBoundaryTables();
}
