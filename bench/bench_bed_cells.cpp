// A grid rebuild followed by BedMake on 300 x 300 columns of about ten cells,
// as after every bed or surface change of a transient run: a tenth of the
// columns change their cell count, so every cell is renumbered and the flow
// is carried into the new cells column by column.
#include "core/grid/bed_cells.h"
#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int Columns = 300;
constexpr int Levels = 10;

void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

// Column topology and geometry of a rebuild: every tenth column (shifted by
// `phase`) gets one cell more.
void rebuildColumns(int phase) {
    int c = 0;
    for (int i = 2; i < Columns + 2; ++i)
        for (int j = 2; j < Columns + 2; ++j) {
            const int n = Levels + ((i * Columns + j + phase) % 10 == 0 ? 1 : 0);
            zval[i][j][0] = c + 1;
            for (int k = 0; k < n; ++k) {
                ++c;
                Ccellb[c] = k > 0 ? c - 1 : 0;
                Ccellt[c] = k < n - 1 ? c + 1 : 0;
                Ckdist[c] = 0.5 / n;
                Czcenter[c] = (k + 0.5) / n;
            }
        }
    NoCells = c;
    BlockTable[1].cellstart = 1;
    BlockTable[1].cellend = c;
    GridRenumber = 1;
    GridRegenerated = 1;
}

bool setUp() {
    releaseCaseArrays();
    setCaseDefaults();
    ni = nj = Columns + 3;
    nk = Levels + 2;
    nfractions = 2;
    Freal(17) = 10.0;  // transient: the old values exist
    MaxCeller = Columns * Columns * (Levels + 1) + 10;
    MaxFlater = 10;
    MaxPoints = 10;
    if (allocateStructuredArrays() != 0 || allocateUnstructuredArrays() < -0.01) return false;
    NoBlocks = 1;
    BlockTable[1].istart = BlockTable[1].jstart = 2;
    BlockTable[1].iend = BlockTable[1].jend = Columns + 1;
    NoBedCells = 0;
    rebuildColumns(0);
    BedMake();
    return true;
}
}  // namespace

static void BM_RebuildAndBedMake(benchmark::State& state) {
    useScratchFolder();
    if (!setUp()) {
        state.SkipWithError("allocation failed");
        return;
    }
    int phase = 0;
    for (auto _ : state) {
        rebuildColumns(++phase);
        BedMake();
        benchmark::DoNotOptimize(Cxvel[NoCells]);
    }
    state.SetItemsProcessed(state.iterations() * NoCells);
    releaseCaseArrays();
}
BENCHMARK(BM_RebuildAndBedMake)->Unit(benchmark::kMillisecond);
