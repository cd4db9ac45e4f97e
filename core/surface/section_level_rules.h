// The rules of the F 371 options and the small pieces they share; used by
// the dispatcher in cross_section_levels.cpp. Every index is tested against
// the structured arrays before it is read.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_blocks.h"

// Bed cell of grid column (i, j); 0 when there is none.
inline int bedCellAt(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// Raises the minimum level of bed cell b (0: none) to at least v.
inline void raiseMinLevel(int b, double v) {
    if (b) Bminwaterlevel[b] = std::max(Bminwaterlevel[b], v);
}

// Bed levels of the four corners of column (i, j).
inline double cornerBedSum(int i, int j) {
    return zval[i][j][1] + zval[i - 1][j][1] + zval[i][j - 1][1] + zval[i - 1][j - 1][1];
}
inline double cornerBedMin(int i, int j) {
    return std::min(std::min(zval[i][j][1], zval[i - 1][j][1]), std::min(zval[i][j - 1][1], zval[i - 1][j - 1][1]));
}

// Horizontal speed of cell c (cell 0 reads 0).
inline double cellSpeed(int c) { return std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]); }

// Sum over the cells of column (i, j) of their speed times half their height.
inline double depthWeightedSpeed(int i, int j) {
    double s = 0;
    int steps = 0;
    for (int c = columnBottom(i, j); isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) s += cellSpeed(c) * Ckdist[c];
    return s;
}

// A column of one cell: its lowest cell has no cell above.
inline bool singleCellColumn(int i, int j) {
    const int c = columnBottom(i, j);
    return c && !isCell(Ccellt[c]);
}

// Mass flux of face f (kg/s), 0 for no face.
inline double faceFlux(int f) { return isFace(f) ? Fflux[f] : 0.0; }

// Options 1-6, 10-11, 12-23, 24-35, 36-47, 48-65 on block 1 `r` with the
// minimum depth f.
void thirdLowestBedLevels(const BlockRecord& r, double f);
void froudeRiseLevels(const BlockRecord& r, int option);
void fastestColumnLevels(const BlockRecord& r, double f);
void velocityHeadLevels(const BlockRecord& r, double f);
void surfaceSlopeLevels(const BlockRecord& r, double f);
void mainFlowPath(const BlockRecord& r, double f);

// Empties SurfaceList.
void clearSurfaceList();
