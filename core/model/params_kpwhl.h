// Case parameters of the K, P, W, H and L data sets: equation tables, output lists, walls, fixed points, H tables, contour levels.
// Included by case_params.h; the positional values are in Params.
#pragma once

// K tables, indexed by equation number: 1 U, 2 V, 3 W, 4 pressure correction,
// 5 k, 6 epsilon, 7 sediment, 8 onwards water-quality constituents.
// K 3: relaxation of equations 1..6; the same storage as K 3's positional values.
inline double (&K3Relaxation)[MaxDataSetValues + 1] = Params.K[3].r;
// K 4..K 6 hold more entries than their data sets give (other data sets set
// entries above 6); reading K 4..K 6 copies the six values into entries 1..6.
constexpr int K4TableSize = 50;  // entries 0..49
constexpr int K5TableSize = 51;  // entries 0..50
constexpr int K6TableSize = 50;  // entries 0..49
extern int K4Sweeps[K4TableSize];      // sweeps of the equation solver
extern int K5Correction[K5TableSize];  // correction before the solve; 10.. multigrid
extern int K6Scheme[K6TableSize];      // convection scheme; 1 second order

// W 2: indices 1..W2Count, non-decreasing, each 1..ni.
constexpr int MaxW2Entries = 299;
extern int W2List[MaxW2Entries + 1];
inline int& W2Count = Params.W[2].i[1];

// W 4: walls 1..MWallNo. dir 1..3 gives the constant index (i, j or k) of the
// plane at `node`; the spans run over the two other directions (dir 1: j, k;
// dir 2: i, k; dir 3: i, j).
struct MWallRecord {
    int dir, posneg, node, first1, last1, first2, last2;
};
constexpr int MaxMWalls = 29;
extern MWallRecord MWall[MaxMWalls + 1];
extern int MWallNo;

// W 6: grid points 1..W6Count that the grid smoothing keeps fixed; the grid
// editor appends to the same lists.
constexpr int MaxFixpoints = 19999;
extern int FixpointI[MaxFixpoints + 1];
extern int FixpointJ[MaxFixpoints + 1];
extern int W6Count;

// W 7: attraction points 1..W7Count of the elliptic grid smoothing.
struct AttractionPoint {
    int i, j;
    int type;  // kind 0..3
    double strength, decay;
};
constexpr int MaxAttractionPoints = 199;
extern AttractionPoint AttractionPoints[MaxAttractionPoints + 1];
extern int W7Count;

// P 6 marker: 1 once a P 6 data set was accepted.
extern int P6Marker;

// P 12 and P 13: entries 1..n, n being the data set's 2nd value.
constexpr int MaxP12Entries = 50;
extern int P12List[MaxP12Entries + 1];
extern int P13List[MaxP12Entries + 1];
inline int& P12Count = Params.P[12].i[2];
inline int& P13Count = Params.P[13].i[2];

// P 17: grid-line ranges 1..P17Count of the velocity filter.
struct P17Record {
    int ifirst, ilast, jfirst, jlast, istep, jstep;
};
constexpr int MaxP17Records = 999;
extern P17Record P17List[MaxP17Records + 1];
extern int P17Count;

// P 18: grid lines 1..P18Count of the interpolation output.
constexpr int MaxP18Entries = 1000;
extern int P18List[MaxP18Entries + 1];
inline int& P18Count = Params.P[18].i[1];

// H tables 0..14, each with points 0..count-1 of one real and two integers.
constexpr int NoHTables = 15;
constexpr int MaxHPoints = 20;
struct HTable {
    int count;
    double value[MaxHPoints];
    int first[MaxHPoints];
    int second[MaxHPoints];
};
extern HTable HTables[NoHTables];

// L: contour levels of the views, from entry 0.
constexpr int MaxContourLevels = 20;
extern double ContourLevels[MaxContourLevels];

// Sets the lists, tables and flags of this group to their defaults.
void resetKPWHLParams();
