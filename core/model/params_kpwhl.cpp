/*
 * Storage for the tables and lists of the K, P, W, H and L data sets, and the function that sets
 * their defaults. Arrays get one uniform value first and entries with another default are written
 * afterwards, so that order must stay. K3Relaxation, W2Count, P12Count, P13Count and P18Count are
 * references into Params and are not reset here.
 */
#include "core/model/case_params.h"

#include <cstring>

int K4Sweeps[K4TableSize];
int K5Correction[K5TableSize];
int K6Scheme[K6TableSize];
int W2List[MaxW2Entries + 1];
MWallRecord MWall[MaxMWalls + 1];
int MWallNo = 0;
int FixpointI[MaxFixpoints + 1];
int FixpointJ[MaxFixpoints + 1];
int W6Count = 0;
AttractionPoint AttractionPoints[MaxAttractionPoints + 1];
int W7Count = 0;
int P6Marker = 0;
int P12List[MaxP12Entries + 1];
int P13List[MaxP12Entries + 1];
P17Record P17List[MaxP17Records + 1];
int P17Count = 0;
int P18List[MaxP18Entries + 1];
HTable HTables[NoHTables];
double ContourLevels[MaxContourLevels];

void resetKPWHLParams() {
    for (int& n : K4Sweeps) n = 1;
    K4Sweeps[4] = 5;  // pressure correction
    std::memset(K5Correction, 0, sizeof K5Correction);
    std::memset(K6Scheme, 0, sizeof K6Scheme);
    std::memset(W2List, 0, sizeof W2List);
    std::memset(MWall, 0, sizeof MWall);
    MWallNo = 0;
    std::memset(FixpointI, 0, sizeof FixpointI);
    std::memset(FixpointJ, 0, sizeof FixpointJ);
    W6Count = 0;
    std::memset(AttractionPoints, 0, sizeof AttractionPoints);
    W7Count = 0;
    P6Marker = 0;
    std::memset(P12List, 0, sizeof P12List);
    std::memset(P13List, 0, sizeof P13List);
    std::memset(P17List, 0, sizeof P17List);
    P17Count = 0;
    std::memset(P18List, 0, sizeof P18List);
    std::memset(HTables, 0, sizeof HTables);
    // H table 14 is the only one that starts filled: 7 points with rising values, point 0 being
    // (-1, 3, 2). Points 7 to 19 stay 0, beyond count.
    static const double h14Value[] = {-1, -0.1, -0.01, 0.01, 0.1, 1, 100};
    static const int h14First[] = {3, 1, 2, 4, 8, 5, 7};
    HTable& h14 = HTables[14];
    h14.count = 7;
    for (int p = 0; p < 7; ++p) {
        h14.value[p] = h14Value[p];
        h14.first[p] = h14First[p];
        h14.second[p] = 2;
    }
    std::memset(ContourLevels, 0, sizeof ContourLevels);
}
