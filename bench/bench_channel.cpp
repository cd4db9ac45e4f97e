/*
 * Lets several benchmarks share the global case arrays of one process. A mark copies the array
 * pointers and sizes, and comparing that copy with the current globals tells whether a set-up is
 * still in place. The box channel is rebuilt only when its request or its mark differs, while the
 * block case is set up afresh on every call, leaving reuse to a mark the caller keeps. The channel
 * part needs KOBRU_BENCH_BOX_GRID.
 */
#include "bench_channel.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include "core/input/kread.h"
#include "core/input/structured_arrays.h"
#include "core/input/unstructured_allocation.h"

#include <cstdlib>
#include <unistd.h>

#ifdef KOBRU_BENCH_BOX_GRID
#include "support/box_grid.h"

#include "core/linsolve/equation_context.h"

#include <omp.h>

#include <cmath>
#include <filesystem>
#include <string>
#endif

namespace {

// A benchmark that re-points a further array needs it listed here, or holds() does not see the
// change.
std::vector<const void*> caseArrayPointers() {
    return {Xgrid,    Ygrid,     zval,     pointbed,  Cxvel,    Cyvel,     Czvel,     Cpres,
            Ckinen,   Cepsilon,  CinvAp,   CinvCap,   Cpcorr,   Croughness, Cap,      Csource,
            Cf2,      Cae,       Caw,      Can,       Cas,      Cat,       Cab,       Caee,
            Caww,     Cann,      Cass,     Catt,      Cabb,     Cgamma,    Cgammaz,   Ccelle,
            Ccellw,   Ccelln,    Ccells,   Ccellt,    Ccellb,   Csurfe,    Csurfw,    Csurfn,
            Csurfs,   Csurft,    Csurfb,   Cbedcell,  CnoEast,  CnoWest,   CnoSouth,  CnoNorth,
            Ctrekant, Cidist,    Cjdist,   Ckdist,    Cxcenter, Cycenter,  Czcenter,  Cvol,
            Cdensitygrad, Cdensitygradx,   Cfrac1,    Cfrac2,   Capm,      Csourcem,  Cres_u,
            Cres_v,   Cres_w,    Cpres_res, Cres_k,   Cres_eps, Fcell1,    Fcell2,    Fcell11,
            Fcell22,  Ftype1,    Ftype2,   Fkind,     Fdist1,   Fdist2,    Fax,       Fay,
            Faz,      Fareas,    Fflux,    Fdepth,    Fdensitygrad};
}

std::vector<long long> caseSizes() {
    return {ni, nj, nk, MaxCeller, MaxFlater, MaxPoints, nfractions};
}

}  // namespace

void BenchCaseMark::take() {
    arrays = caseArrayPointers();
    sizes = caseSizes();
}

// Sizes count as well as pointers, since an allocator may hand out the same address again after a
// release.
bool BenchCaseMark::holds() const { return !sizes.empty() && arrays == caseArrayPointers() && sizes == caseSizes(); }

#ifdef KOBRU_BENCH_BOX_GRID
namespace {

struct BuiltChannel {
    int cells = 0;
    BenchChannelStart start = nullptr;
    void (*options)() = nullptr;
    std::string folder;
    BenchCaseMark mark;

    // The two functions are compared by address, the folder by its text.
    bool holds(int wantedCells, BenchChannelStart wantedStart, void (*wantedOptions)(), const char* wantedFolder) const {
        return cells == wantedCells && start == wantedStart && options == wantedOptions && folder == wantedFolder &&
               mark.holds();
    }
};

BuiltChannel Built;

}  // namespace

bool buildBenchChannel(int cells, const char* folderName, BenchChannelStart start, void (*options)()) {
    // Entered even when the channel is reused, because another benchmark may have changed the
    // working directory.
    if (!enterBenchFolder(folderName)) return false;
    if (Built.holds(cells, start, options, folderName)) return true;
    // Emptied before the build, so a failure further down leaves no match and the next call builds
    // again.
    Built = BuiltChannel();
    releaseCaseArrays();
    setCaseDefaults();
    resetEquationContext();
    if (options) options();
    BoxGridShape s;
    s.nz = 10;
    s.ny = cells >= 1000000 ? 100 : 50;
    // Whole division: 100,000 cells give 100000 / (50 * 10) = 200 cells along the channel.
    s.nx1 = cells / (s.ny * s.nz);
    s.dx = s.dy = 1.0;
    s.dz = 0.2;
    MaxCeller = cells + 100;
    MaxFlater = 4 * cells;
    MaxPoints = 3 * cells;
    buildBoxGrid(s);
    // The builder reports through assertions: a short grid is a failed build.
    if (NoCells != s.nx1 * s.ny * s.nz || !Cxvel) return false;
    start();
    Built.cells = cells;
    Built.start = start;
    Built.options = options;
    Built.folder = folderName;
    // Taken after start(), so the mark covers pointers the start function set.
    Built.mark.take();
    return true;
}

int useBenchThreads(int f206) {
    const int before = omp_get_max_threads();
    Fint(206) = f206;
    // OpenMP needs a positive count, so F 206 = 0 still asks for one thread.
    omp_set_num_threads(f206 > 0 ? f206 : 1);
    omp_set_dynamic(0);
    return before;
}

void fillFlowStart() {
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 1.0 + 0.1 * std::sin(0.3 * Cxcenter[c]);
        Cyvel[c] = 0.01 * std::cos(0.2 * Cycenter[c]);
        Czvel[c] = 0.0;
        Ckinen[c] = 1e-3;
        Cepsilon[c] = 1e-4;
    }
    for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
    VelocityRelaxation = 0.7;
    // The reciprocal of VelocityRelaxation; change both together.
    InvRelaxU = 1.0 / 0.7;
}
#endif

void prepareBlockCase(int columns, int levels, int cellsPerColumn, bool pondArrays, void (*options)()) {
    // mkdtemp writes the final name into this array, so it must be writable.
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    releaseCaseArrays();
    setCaseDefaults();
    if (options) options();
    ni = columns + 3;
    nj = columns + 3;
    nk = levels;
    // 300 columns a side at 10 cells each give 10 * 300 * 300 + 1000 = 901,000.
    MaxCeller = cellsPerColumn * columns * columns + 1000;
    MaxFlater = 4 * MaxCeller;
    MaxPoints = 2 * MaxCeller;
    if (pondArrays) Fint(394) = 20;
    if (allocateStructuredArrays() != 0 || ensureUnstructuredArrays() < 0) std::abort();
    // F 394 is nonzero only during the allocation; the benchmark then sets its own value.
    if (pondArrays) Fint(394) = 0;
    NoBlocks = 1;
    BlockRecord& b = BlockTable[1];
    b.istart = b.jstart = 2;
    b.iend = b.jend = columns + 1;
    b.interpolate = 1;
    b.levels = nk;
}
