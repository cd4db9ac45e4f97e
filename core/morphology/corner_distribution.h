// The bed change of one grid column spread over its four corner points.
//
// Each corner spreads its level change over an area (its factor), may take at
// most minmove, and gets a share by its weight (four weights sum to 4). The
// volume given to a corner is move x factor / 4, so the whole column volume
// |dz| x a is placed when no corner reaches its limit; what the limits leave
// is handed round again in passes, and what is left after them is the rest.
// Corners are numbered 1 (i, j), 2 (i, j-1), 3 (i-1, j-1), 4 (i-1, j); the
// arrays below hold them at 0..3.
#pragma once

struct CornerRecord {
    double move[4];     // m, magnitude of the level change given to the corner
    double factor[4];   // m2, area the corner's change is spread over
    double minmove[4];  // m, the largest change the corner may take
    double weight[4];   // share of the corner; the four sum to 4
};

// The order in which the corners are clipped and their excess summed:
// 1, 2, 3, 4 (even cell number) or 2, 1, 4, 3 (odd).
enum class CornerOrder { Even, Odd };

struct CornerResult {
    double rest;  // m over the column area: the part of |dz| not placed
    int passes;   // passes made (l)
    int code;     // ii: 5, or 3 for the odd order once a pass has run
};

// Moves 0, weights 1, every factor a.
void startCorners(CornerRecord& record, double a);

// Hands the rest (m over the column area a) to the corners by weight /
// factor, clips each at its minmove and hands the excess round again, at
// most maxPasses times, stopping once the rest is below tolerance.
CornerResult redistributeCorners(CornerRecord& record, double rest, double a, int maxPasses, double tolerance,
                                 CornerOrder order);

// One pass without limits: move = weight x |dz| x a / factor. The rest is
// the part placed beyond the corner limits, with the quarter-factor
// bookkeeping of the passes above; code 5, no passes.
CornerResult placeCornersOnce(CornerRecord& record, double dz, double a);

// The largest change each corner may take by F 163 (lowest non-erodible
// level LB and water level per corner): erosion max(0, z - LB) (F 163 2:
// 1000); deposition 1000, with F 163 1 max(0, water level - z).
void cornerLimits(CornerRecord& record, int f163, double dz, const double z[4], const double lowest[4],
                  const double water[4]);

// The four corner factors multiplied, then scaled back to their sum before.
void scaleFactors(CornerRecord& record, const double multiplier[4]);

// The four weights multiplied, then scaled to a sum of 4.
void scaleWeights(CornerRecord& record, const double multiplier[4]);

// Volume the corners were given: sum of move x factor / 4 (m3).
double placedVolume(const CornerRecord& record);
