// Joining two blocks of 200 x 50 columns side by side: the generator's pass
// that calls connectNeighbour for every open side of every top cell, with the
// full scan of the top cells and with the free-side index.
#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int ColumnsI = 200, ColumnsJ = 50, CellsPerColumn = 5;

// The template is a writable array because mkdtemp replaces its X characters in place. A failed
// attempt leaves done false, so the next call tries again.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

bool allocate() {
    releaseCaseArrays();
    setCaseDefaults();
    ni = 2 * ColumnsI + 4;
    nj = ColumnsJ + 2;
    nk = CellsPerColumn + 1;
    // Room for both blocks and a margin of 100: 2 * 200 * 50 * 5 = 100,000 cells, so 100,100. The
    // face and point limits below are multiples of this one.
    MaxCeller = 2 * ColumnsI * ColumnsJ * CellsPerColumn + 100;
    MaxFlater = 4 * MaxCeller;
    MaxPoints = 2 * MaxCeller;
    Fint(65, 5) = 2 * ColumnsJ * CellsPerColumn + 100;
    return allocateStructuredArrays() == 0 && ensureUnstructuredArrays() >= 0;
}

// Block 1 over x 0..200, block 2 over x 200..400, j outer and i inner per block.
void buildBlocks() {
    resetGridModel();
    int c = 0;
    for (int b = 0; b < 2; ++b) {
        const int first = c + 1;
        // Gives a cell's number in the current block without looking it up, so it must follow the
        // loop order below: k fastest, then ix, then iy. Block 2 starts at 50,001, so its cell (0,
        // 1, 0) is 50,001 + 200 * 5 = 51,001.
        auto cellAt = [&](int ix, int iy, int k) { return first + (iy * ColumnsI + ix) * CellsPerColumn + k; };
        for (int iy = 0; iy < ColumnsJ; ++iy)
            for (int ix = 0; ix < ColumnsI; ++ix)
                for (int k = 0; k < CellsPerColumn; ++k) {
                    ++c;
                    NewCell = NewCellRecord();
                    const double x0 = b * ColumnsI + ix, y0 = iy;
                    // Slot 0 is unused; corners 1 to 4 run counterclockwise from the southwest,
                    // and n + 4 is the corner straight above n.
                    const double xs[5] = {0, x0, x0 + 1, x0 + 1, x0}, ys[5] = {0, y0, y0, y0 + 1, y0 + 1};
                    for (int n = 1; n <= 4; ++n) {
                        NewCell.x[n] = NewCell.x[n + 4] = xs[n];
                        NewCell.y[n] = NewCell.y[n + 4] = ys[n];
                        NewCell.z[n] = 0.5 * k;
                        NewCell.z[n + 4] = 0.5 * (k + 1);
                    }
                    NewCell.cell[SideSouth] = iy > 0 ? cellAt(ix, iy - 1, k) : 0;
                    // East, north and top neighbours are named by number before they are made. The
                    // last column gets 0 even where block 2 begins at x = 200, which leaves the
                    // shared line open for joinPass.
                    NewCell.cell[SideEast] = ix < ColumnsI - 1 ? cellAt(ix + 1, iy, k) : 0;
                    NewCell.cell[SideNorth] = iy < ColumnsJ - 1 ? cellAt(ix, iy + 1, k) : 0;
                    NewCell.cell[SideWest] = ix > 0 ? cellAt(ix - 1, iy, k) : 0;
                    NewCell.cell[SideBottom] = k > 0 ? c - 1 : 0;
                    NewCell.cell[SideTop] = k < CellsPerColumn - 1 ? c + 1 : 0;
                    // West, south and bottom neighbours have already been through makeCell, so
                    // their face on this side is reused. The other three sides have no earlier
                    // cell to take a face from.
                    if (ix > 0) NewCell.face[SideWest] = Csurfe[cellAt(ix - 1, iy, k)];
                    if (iy > 0) NewCell.face[SideSouth] = Csurfn[cellAt(ix, iy - 1, k)];
                    if (k > 0) NewCell.face[SideBottom] = Csurft[c - 1];
                    makeCell(c);
                    NoCells = c;
                }
    }
    CellFirst = 1;
    CellLast = NoCells;
}

void joinPass() {
    // Corner pairs indexed by side, in the corner order of buildBlocks: south 1-2, east 2-3, north
    // 3-4, west 4-1. Row 0 is filler.
    constexpr int ends[5][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
    for (int top = 1; top <= NoCells; ++top) {
        if (Ccellt[top]) continue;
        for (int side = SideSouth; side <= SideWest; ++side)
            if (!neighbourOf(side)[top])
                connectNeighbour(cornerPoint(ends[side][0])[top], cornerPoint(ends[side][1])[top], top, side);
    }
}
}  // namespace

static void BM_JoinTwoBlocks(benchmark::State& state) {
    useScratchFolder();
    if (!allocate()) {
        state.SkipWithError("allocation failed");
        return;
    }
    const bool indexed = state.range(0) != 0;
    for (auto _ : state) {
        // Joining changes the grid, so each iteration needs two unjoined blocks again; the rebuild
        // is kept out of the time.
        state.PauseTiming();
        buildBlocks();
        state.ResumeTiming();
        // Built inside the timed part, so the indexed row pays for its index, and after
        // buildBlocks, so that it describes the current cells.
        if (indexed) buildFreeSideIndex();
        joinPass();
        if (indexed) dropFreeSideIndex();
    }
    state.counters["connections"] = NoConnections;
    releaseCaseArrays();
}
BENCHMARK(BM_JoinTwoBlocks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
