// Bed-layer composition at the timed points of the "interpol" file: once the
// simulated time has passed a T point's time, the layers of the four bed
// cells around the nearest grid point of block 1 go to "interres30" (top
// layer first) and, with F 134 >= 3, the mean composition of the top 0.3 m
// to "interres40".
#include "core/results/interres_file.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

namespace {
constexpr double SummaryDepth = 0.3;
constexpr int MaxSizes = 50;

// The grid point of block 1 nearest to (x, y); false when the block has none.
bool nearestGridPoint(double x, double y, int& pi, int& pj) {
    const BlockRecord& b = BlockTable[1];
    // Running from istart to one short of iend keeps to grid points with a cell of the block on
    // all four sides, since writePoint reads cells i and i + 1, j and j + 1.
    const int i0 = std::max(b.istart, 0), i1 = std::min(b.iend - 1, ni);
    const int j0 = std::max(b.jstart, 0), j1 = std::min(b.jend - 1, nj);
    // Also the search limit: a grid 1000000 or more away leaves found false, and so does a point
    // with NaN coordinates, as no comparison with NaN holds.
    double best = 1000000;
    bool found = false;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double dx = Xgrid[i][j] - x, dy = Ygrid[i][j] - y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < best) {
                best = d;
                pi = i;
                pj = j;
                found = true;
            }
        }
    return found;
}

// Rows of BSedDistrib (layers) and of each layer (thickness and sizes).
struct LayerTable {
    int layers = 0, rows = 0;
    // Without three extents both counts stay 0; top and sizes in writePoint then fall below 0 and
    // no layer is read.
    LayerTable() {
        std::size_t e[4] = {};
        if (unstructuredArrayExtents("BSedDistrib", e) >= 3) {
            layers = static_cast<int>(e[0]);
            rows = static_cast<int>(e[1]);
        }
    }
};

int bedCellAt(int i, int j) {
    if (!pointbed || i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

void writePoint(std::FILE* f30, std::FILE* f40, int k, const LayerTable& table) {
    int i = 0, j = 0;
    const double x = InterpolX[k], y = InterpolY[k];
    std::fprintf(f30, "F %lf %lf %lf sec.  ", x, y, stimet);
    // Bounded by the local sums array and by the rows of BSedDistrib; row 0 is the thickness,
    // hence the - 1.
    const int sizes = std::min({nfractions, MaxSizes, table.rows - 1});
    double sums[MaxSizes + 1] = {};
    bool summaryPending = f40 != nullptr;
    if (f40) std::fprintf(f40, "F %lf %lf %lf sec.  ", x, y, stimet);
    if (!nearestGridPoint(x, y, i, j)) return;
    const int bed[4] = {bedCellAt(i, j), bedCellAt(i + 1, j), bedCellAt(i + 1, j + 1), bedCellAt(i, j + 1)};
    if (!bed[0] || !BlayerTop || !BSedDistrib) return;
    // The first cell's top layer sets the range for all four; the neighbours are read at the same
    // layer numbers.
    const int top = std::min(BlayerTop[bed[0]], table.layers - 1);
    double depth = 0, thickness = 0;
    int written = 0;
    for (int layer = top; layer >= 1; --layer) {
        // t4 adds four thicknesses, so t4 / 4 is the mean layer and t4 / 8 half of it. With 0.2 m
        // in each cell t4 is 0.8: the first centre is at 0.1, the layer's bottom at 0.2 and the
        // next centre at 0.3.
        double t4 = 0;
        for (int b : bed)
            if (b) t4 += BSedDistrib[layer][0][b];
        const double centre = depth + t4 / 8;
        std::fprintf(f30, "%d %lf ", layer, centre);
        for (int s = 1; s <= sizes; ++s) {
            double mean = 0;
            for (int b : bed)
                if (b) mean += BSedDistrib[layer][s][b];
            mean /= 4;
            std::fprintf(f30, "%lf ", mean);
            sums[s] += mean * t4;
        }
        std::fputc('\n', f30);
        ++written;
        depth = centre + t4 / 8;
        thickness += t4;
        // The first layer whose bottom passes 0.3 m closes the summary and counts in full.
        // Fractions are weighted by thickness: t4 0.4 with mean 0.5 and t4 0.8 with mean 0.2 give
        // (0.2 + 0.16) / 1.2 = 0.3.
        if (summaryPending && depth > SummaryDepth) {
            std::fprintf(f40, "Thick: %lf No_layers: %d Frac: ", depth, written);
            for (int s = 1; s <= sizes; ++s) std::fprintf(f40, "%lf ", sums[s] / thickness);
            std::fputc('\n', f40);
            summaryPending = false;
        }
    }
}

OutputFile openOrStop(const char* name, const char* mode) {
    OutputFile out(name, mode);
    if (!out) cannotWrite(name);
    return out;
}
}  // namespace

void writeInterres30() {
    // -2 means an earlier read found no file; -1, not read yet, goes on to readInterpol.
    if (NoInterpolPoints.load() == -2) return;
    readInterpol();
    FileWriteScope writing;
    CNumericScope numbers;
    // The call that finds the flag at 0 starts the files afresh and later ones append, so mode
    // must be chosen before the flag is set.
    const char* mode = Interres30Started ? "a" : "w";
    OutputFile out30 = openOrStop("interres30", mode);
    OutputFile out40 = Fint(134) >= 3 ? openOrStop("interres40", mode) : OutputFile();
    std::FILE* f30 = out30.get();
    std::FILE* f40 = out40.get();
    Interres30Started = 1;
    const LayerTable table;
    const int points = std::max(0, NoInterpolPoints.load());
    if (Xgrid && Ygrid && NoBlocks >= 1)
        for (int k = 0; k < points; ++k) {
            // Strictly later than the point's time: a T point at 3600 still waits at stimet 3600.
            // Clearing the flag makes each point appear once; M and N points never have it set.
            if (!InterpolPending[k] || !(InterpolTime[k] < stimet)) continue;
            InterpolPending[k] = 0;
            writePoint(f30, f40, k, table);
        }
    out30.close();
    out40.close();
}
