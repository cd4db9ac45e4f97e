// Bed roughness from the scatter of the surveyed bed points: in a bottom cell
// of block 1 that holds geodata points, F 295 times their mean distance from
// the plane of the cell's bed face; the other bottom cells get a Laplace fill
// from the five-point level-equation solver, the point cells pinned.
//
// Every cell tests every point (no spatial index); the cells are shared out
// among the F 206 threads, each writing only its own entries. Two cases the
// plain estimate gets wrong are caught: with no point in any cell of block 1
// every column would get roughness 0, which breaks the wall laws, so nothing
// changes; and the solver treats every block its G 26 data set marks, so the
// bottom cells of the other blocks are pinned to the roughness they hold.
#include "core/grid/roughness_geodata.h"

#include "core/grid/geodata.h"
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/bed_roughness.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A cell's value is pinned by this diagonal and the value times it as source.
constexpr double PinWeight = 1e20;

struct BottomColumn {
    int i, j, c;
};

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The columns of block 1 that hold cells, i outer and j inner, with their
// bottom cells.
std::vector<BottomColumn> bottomColumnsOfBlock1() {
    std::vector<BottomColumn> columns;
    if (NoBlocks < 1 || !zval || !Csurfb || !Cpoint1) return columns;
    const BlockRecord& b = BlockTable[1];
    // Corner grid points (i - 1, j - 1) .. (i, j) must lie inside the plan arrays.
    const int i0 = std::max(b.istart, 1), i1 = std::min(b.iend, ni + 1);
    const int j0 = std::max(b.jstart, 1), j1 = std::min(b.jend, nj + 1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const int c = static_cast<int>(zval[i][j][0]);
            if (isCell(c)) columns.push_back({i, j, c});
        }
    return columns;
}

// Sum of the distances of the points inside cell c from the plane of its bed
// face, and their number.
void pointScatter(int c, int points, double& sum, int& count) {
    const int f = Csurfb[c];
    const double nx = Fvecx[f], ny = Fvecy[f], nz = Fvecz[f];
    const double d0 = nx * Cxcenter[c] + ny * Cycenter[c] + nz * (Czcenter[c] - Ckdist[c]);
    sum = 0;
    count = 0;
    for (int p = 0; p < points; ++p) {
        if (!pointInBedCell(p, c)) continue;
        sum += std::fabs(nx * xg[p] + ny * yg[p] + nz * zg[p] - d0);
        ++count;
    }
}

// Five-point coefficients of the spreading equation: face area times the half
// extent across it, so that every side of a cell weighs alike.
void sideCoefficients(int c) {
    auto side = [](int neighbour, int face, double extent) { return neighbour ? Fareas[face] * extent : 0.0; };
    Can[c] = side(Ccelln[c], Csurfn[c], Cjdist[c]);
    Cas[c] = side(Ccells[c], Csurfs[c], Cjdist[c]);
    Cae[c] = side(Ccelle[c], Csurfe[c], Cidist[c]);
    Caw[c] = side(Ccellw[c], Csurfw[c], Cidist[c]);
    Cap[c] = Can[c] + Cas[c] + Cae[c] + Caw[c] + 1e-20;
    Csource[c] = 0;
}

void pin(int c, double value) {
    Cap[c] = PinWeight;
    Csource[c] = PinWeight * value;
}

// The bottom cells of blocks 2 and later keep their roughness through the solve.
void pinOtherBlocks() {
    for (int n = 2; n <= std::min(NoBlocks, MaxBlocks); ++n) {
        const BlockRecord& b = BlockTable[n];
        for (int c = std::max(b.cellstart, 1); c <= std::min(b.cellend, NoCells); ++c) {
            if (Ccellb[c] != 0) continue;
            Can[c] = Cas[c] = Cae[c] = Caw[c] = 0;
            pin(c, Croughness[c]);
        }
    }
}

// "bedrough.new" and the two copies; false when the file cannot be opened.
// An estimate below the least roughness (points on the plane of the bed face,
// F 295 0) is raised to it, in the cell, the copies and the file, and said:
// at 0 the flow would have no wall law there.
bool storeRoughness(const std::vector<BottomColumn>& columns) {
    int raised = 0;
    for (const BottomColumn& col : columns)
        if (!(Croughness[col.c] >= MinBedRoughness)) {
            Croughness[col.c] = MinBedRoughness;
            ++raised;
        }
    if (raised > 0)
        logPrintf("Warning: the roughness estimate of %d of %zu columns lies below %g m (their points lie on the "
                  "bed's plane, or F 295 is %g) and is raised to it\n",
                  raised, columns.size(), MinBedRoughness, Freal(295));
    OutputFile out("bedrough.new", "w");
    std::FILE* f = out.get();
    if (!f) {
        StatusText.set("have not used 'bedrough.new' file ");
        return false;
    }
    for (const BottomColumn& col : columns) {
        const double ks = Croughness[col.c];
        std::fprintf(f, "B %d %d %lf\n", col.i, col.j, ks);
        roughnessij[col.i][col.j] = ks;
        const int b = Cbedcell ? Cbedcell[col.c] : 0;
        if (Broughness && b >= 1 && b <= NoBedCells) Broughness[b] = ks;
    }
    ColumnRoughnessSet = 1;
    out.close();
    return true;
}

}  // namespace

int pointInBedCell(int p, int c) {
    const int corner[5] = {Cpoint1[c], Cpoint2[c], Cpoint3[c], Cpoint4[c], Cpoint1[c]};
    const double xp = xg[p], yp = yg[p];
    for (int k = 0; k < 4; ++k) {
        const double xk = Px[corner[k]], yk = Py[corner[k]];
        const double xn = Px[corner[k + 1]], yn = Py[corner[k + 1]];
        if (!((yp - yk) * (xn - xk) - (xp - xk) * (yn - yk) > 0)) return 0;
    }
    return 1;
}

int bedroughFromGeodata() {
    if (NoGeoPoints.load(std::memory_order_acquire) == 0) readGeodata();
    // The count first: the arrays read after it hold at least that many points.
    int points = NoGeoPoints.load(std::memory_order_acquire);
    if (!xg || !yg || !zg) points = 0;
    if (points == 0) return 0;

    const std::vector<BottomColumn> columns = bottomColumnsOfBlock1();
    const long n = static_cast<long>(columns.size());
    std::vector<double> estimate(columns.size(), 0.0);
    std::vector<char> fixed(columns.size(), 0);
    const double factor = Freal(295);
    const int threads = std::max(Fint(206), 1);
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(dynamic, 16)
    for (long m = 0; m < n; ++m) {
        double sum;
        int count;
        pointScatter(columns[m].c, points, sum, count);
        estimate[m] = factor * sum / (count + 1e-10);
        fixed[m] = count > 0;
    }

    long fixedCount = 0;
    double fixedSum = 0;
    for (long m = 0; m < n; ++m)
        if (fixed[m]) {
            ++fixedCount;
            fixedSum += estimate[m];
        }
    if (fixedCount == 0) {
        logPrintf("Warning: no geodata point lies in a bed cell of block 1; roughness not changed\n");
        return 1;
    }

    double* previous = Cf;
    Cf = Croughness;
    // The cells left to the fill start from the mean of the estimates, so the
    // result does not hang on what Croughness held before or on whether the
    // solver treats block 1.
    const double start = fixedSum / fixedCount;
    for (long m = 0; m < n; ++m) {
        const int c = columns[m].c;
        sideCoefficients(c);
        Croughness[c] = fixed[m] ? estimate[m] : start;
        if (fixed[m]) pin(c, estimate[m]);
    }
    // With every cell pinned there is nothing to spread.
    if (fixedCount < n) {
        pinOtherBlocks();
        solve2DEquation(4);
    }
    Cf = previous;

    storeRoughness(columns);
    return 1;
}
