/*
 * Holds the tables, copies and flags of the F 300 to F 551 data sets and returns them to their
 * defaults, leaving alone CohesionN, FroudeSplit and F507Table, which are references into Params.
 */
#include "core/model/case_params.h"

#include <cstring>

int F317Table[F317TableSize];
int F318Table[F317TableSize];
int F329Switches[F329SwitchCount];
double CohesionX[CohesionTableSize];
double CohesionY[CohesionTableSize];
double F337Table[F337Groups][F337Blocks];
int F356Copy;
int F374Copy;
int F350Flag;
int F363Marker;
int F364Marker;
int F368Flag;
int F381Flag;
double F476Coefficient;

void resetF3Params() {
    std::memset(F317Table, 0, sizeof F317Table);
    std::memset(F318Table, 0, sizeof F318Table);
    std::memset(F329Switches, 0, sizeof F329Switches);
    // Positions 1 and 2 for f329Position; set after the memset, which would clear them.
    F329Switches[0] = 1;
    F329Switches[1] = 1;
    std::memset(CohesionX, 0, sizeof CohesionX);
    std::memset(CohesionY, 0, sizeof CohesionY);
    std::memset(F337Table, 0, sizeof F337Table);
    F356Copy = 0;
    F374Copy = 1;
    F350Flag = 0;
    F363Marker = 0;
    F364Marker = 0;
    F368Flag = 0;
    F381Flag = 0;
    F476Coefficient = 0.47;
}
