#include "core/grid/unstructure.h"

#include "core/grid/added_blocks.h"
#include "core/grid/cell_sides.h"
#include "core/grid/cells.h"
#include "core/grid/column_building.h"
#include "core/grid/fixed_levels.h"
#include "core/grid/grid_checks.h"
#include "core/grid/plan_folds.h"
#include "core/grid/level_counts.h"
#include "core/grid/nested_boundary.h"
#include "core/grid/ranges.h"
#include "core/grid/unstructure2.h"
#include "core/grid/vertical_grids.h"
#include "core/grid/wet_edge.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <omp.h>

namespace {

bool detailedLog() { return Fletter(1) == 'D'; }
bool reportProgress() { return stimet < 0.001 || detailedLog(); }

// Blocks that own bed cells and plan areas: ordinary grid blocks.
bool ordinaryBlock(const BlockRecord& b) { return b.kind == 0 && b.derived == 0; }

// The structured arrays every step reads; they exist from the start of a run.
bool structuredArraysExist() { return Xgrid && Ygrid && zval && markij && g13ij && pointbed && areaij; }

}  // namespace

// The correction rules and smoothers read up to two grid lines around a
// block, so every generated block must keep that distance from the edges of
// the G 1 index space; checked before anything reads a block's grid points.
void checkBlockRanges() {
    if (NoBlocks > MaxBlocks)
        fatalLog(-44, "Error in allocation of blocks: %d blocks, at most %d\n\n", NoBlocks, MaxBlocks);
    for (int n = 1; n <= NoBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (!generatedBlock(b)) continue;
        if (b.jend > nj - 1) fatalLog(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
        if (b.iend > ni - 1) fatalLog(-44, "Error in allocation of blocks: increase 1st integer on G 1 data set\n\n");
        if (b.istart < 2 || b.jstart < 2)
            fatalLog(-44, "Error in allocation of blocks: block %d starts before grid line 2\n\n", n);
    }
}

namespace {

int extentOf(const char* name) {
    std::size_t e[4] = {0, 0, 0, 0};
    return unstructuredArrayExtents(name, e) > 0 ? static_cast<int>(e[0]) : 0;
}

template <class T>
void clearFirst(T* a, int n) {
    if (a && n > 0) std::fill(a, a + n, T());
}

// The work arrays of the generators and the topology links of the previous grid.
void clearWorkArrays() {
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            nolevelsij[i][j] = activeij[i][j] = blockpointij[i][j] = blockcellij[i][j] = cornermarkij[i][j] = 0;
            std::fill(MGcell[i][j], MGcell[i][j] + nk + 2, 0);
        }
    if (Fint(64) == 9 && unstructA && unstructB && stepij)
        for (int i = 0; i <= ni; ++i)
            for (int j = 0; j <= nj; ++j) unstructA[i][j] = unstructB[i][j] = stepij[i][j] = 0;
    if (ConnectingSurfaces) {
        const int entries = std::min(Fint(65, 5), extentOf("ConnectingSurfaces"));
        for (int e = 0; e < entries; ++e) ConnectingSurfaces[e][0] = ConnectingSurfaces[e][1] = 0;
    }
    const int cells = cellCapacity();
    for (int* a : {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft, Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt,
                   Ckind, Cdamp, Ctrekant})
        clearFirst(a, cells);
    if (Fint(137) > 0) {
        for (int* a : {CnoSouth, CnoEast, CnoWest, CnoNorth}) clearFirst(a, cells);
        for (int** rows : {CnbSouth, CnbEast, CnbWest, CnbNorth})
            if (rows)
                for (int c = 0; c < cells; ++c) clearFirst(rows[c], nk);
    }
    const int faces = faceCapacity();
    for (int* a : {Fcell1, Fcell2, Fcell11, Fcell22, Fkind}) clearFirst(a, faces);
}

// Level check and pass depth over the grid points of the ordinary blocks.
// Returns false when F 369 found a level out of range outside a computation
// thread (on a computation thread it halts for ever).
bool checkLevels() {
    auto bad = [](double v) { return std::isnan(v) || v < -1000.0 || v > 10000.0; };
    const bool check = Fint(369) == 1;
    PassDepth = 0;
    for (int n = 1; n <= NoBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        // The slide block of the previous build holds no water: its height is no depth.
        if (!ordinaryBlock(b) || b.slide > 0) continue;
        for (int i = b.istart - 1; i <= b.iend; ++i)
            for (int j = b.jstart - 1; j <= b.jend; ++j) {
                const double bed = zval[i][j][1], surface = zval[i][j][nk];
                if (check && (bad(surface) || bad(bed))) {
                    logPrintf("Bug found for z values in grid: (%d,%d), Iter = %d\n", i, j, Iter.load());
                    logPrintf("Z levels: %lf %lf\n", bed, surface);
                    logPrintf("Iter = %d\n", Iter.load());
                    if (!isComputationThread()) {
                        StatusText.set("Bug in grid found");
                        return false;
                    }
                    PauseFlag = 40;
                    haltPoint(40, "Bug in grid found");
                }
                PassDepth = std::max(PassDepth, surface - bed);
            }
    }
    return true;
}

// The former lowest cells go to markij; the column slots are emptied.
void keepFormerColumns() {
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) {
            const double v = zval[i][j][0];
            markij[i][j] = v >= 0 && v < INT_MAX ? static_cast<int>(v) : 0;
            zval[i][j][0] = 0;
        }
}

// The slide block of the previous build (and a depth-averaged layer appended
// after it) leave the table; the tail adds them again. A last block that is
// not a slide block is a grid block and stays.
void dropSlideBlock() {
    if (!(Fint(236, 1) > 1 || Fint(262, 1) > 0) || NoBlocks <= 1) return;
    if (BlockTable[NoBlocks].kind == 1 && NoBlocks > 2 && BlockTable[NoBlocks - 1].slide > 0)
        NoBlocks -= 2;
    else if (BlockTable[NoBlocks].slide > 0)
        NoBlocks -= 1;
}

// The coarse levels of the multi-level solver (derived blocks) appended after
// the previous build leave the table; they are built anew for the new grid.
void dropCoarseLevels() {
    while (NoBlocks > 1 && BlockTable[NoBlocks].derived != 0) NoBlocks -= 1;
}

// F 130: the refined block is appended once; later builds generate it again.
void addRefinedBlockOnce() {
    if (!(Fint(130, 1) > 0) || NoBlocks > 8) return;
    if (RefinedBlock > 0 && RefinedBlock <= NoBlocks) return;
    const int before = NoBlocks;
    addRefinedBlock();
    if (NoBlocks > before) {
        RefinedBlock = NoBlocks;
        checkBlockRanges();
    }
}

int generateCells() {
    if (Fint(137) > 0) return generateNonConformalColumns();
    const int v = Fint(64);
    switch (v) {
    case 0: case 1: case 30: case 31:
        return generateFixedLevels();
    case 2: case 5: case 6: case 7: case 10: case 12: case 32: case 35: case 36: case 37:
        return generateDepthCountLevels();
    case 3: case 4: case 33:
        return generateBottomAlignedLevels();
    case 8: case 11: case 13: case 38:
        return generateAdaptiveLevels();
    case 9:
        return generateSteppedLevels();
    case 14: case 15:
        return generateDirectTopology();
    default:
        // The control-file reader refuses the values that name no algorithm.
        return f64NamesAlgorithm(v) ? generateAdaptiveLevels() : 0;
    }
}

// F 114 20: a cell above the lowest of its column without a neighbour on a
// side takes the neighbour of the column's lowest cell on that side.
void substituteNeighbours() {
    if (!Ccellw2 || !Ccelle2 || !Ccells2 || !Ccelln2) return;
    const int cells = cellCapacity();
    for (int* a : {Ccellw2, Ccelle2, Ccells2, Ccelln2}) clearFirst(a, cells);
    struct Pair { int* own; int* substitute; };
    const Pair sides[4] = {{Ccelln, Ccelln2}, {Ccells, Ccells2}, {Ccellw, Ccellw2}, {Ccelle, Ccelle2}};
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellb[c] == 0) continue;
        int lowest = c;
        for (int steps = 0; Ccellb[lowest] != 0 && steps < NoCells; ++steps) lowest = Ccellb[lowest];
        for (const Pair& s : sides)
            if (s.own[c] == 0) s.substitute[c] = s.own[lowest];
    }
}

// Bed cells: numbered in the first iterations of a computation, block by
// block, i outer and j inner, dry columns included; every cell of a column
// then names its column's bed cell.
void bedCellNumbering() {
    if (!Cbedcell) return;
    const long capacity = static_cast<long>(ni + 3) * (nj + 3);
    if (Iter.load() < 2 && Bkooi && Bkooj) {
        long n = 0;
        for (int b = 1; b <= NoBlocks; ++b) {
            const BlockRecord& r = BlockTable[b];
            if (!ordinaryBlock(r)) continue;
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend && n + 1 < capacity; ++j) {
                    ++n;
                    pointbed[i][j] = static_cast<int>(n);
                    const int bottom = static_cast<int>(zval[i][j][0]);
                    if (bottom > 0) Cbedcell[bottom] = static_cast<int>(n);
                    Bkooi[n] = i;
                    Bkooj[n] = j;
                }
        }
    }
    Cbedcell[0] = 0;
    if (Bkooi) Bkooi[0] = 0;
    if (Bkooj) Bkooj[0] = 0;
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!ordinaryBlock(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                int c = static_cast<int>(zval[i][j][0]);
                for (int steps = 0; c > 0 && steps < NoCells; ++steps, c = Ccellt[c]) Cbedcell[c] = pointbed[i][j];
            }
    }
    zval[0][0][1] = 0;
    zval[0][0][nk] = 0;
}

}  // namespace

void slideBlock() {
    if (!(Fint(236, 1) > 1 || Fint(262, 1) > 0)) return;
    if (Fint(262, 1) > 0 && Fint(236, 1) == 0)
        logPrintf("Warning: F 262 data is set without setting slide data set F 236\n\n");
    const int result = Fint(289, 2) == 0 ? makeSlideBlock(1) : makeSlideBlock2(1);
    if (result != 0) fatalExit(-1);
}

namespace {

// 0, or the negative result of a layer builder that reached the capacities.
int depthAveragedLayer() {
    const int f68 = Fint(68);
    if (f68 == 1 || f68 >= 3) return add2DLayer();
    if (Fint(311) == 1) return add2DLayerBlock1();
    if (NoBlocks > 1 && BlockTable[NoBlocks].kind == 1) NoBlocks -= 1;
    return 0;
}

// Cells closed in on all sides by damped cells (or on all but one, outside
// the discharge groups) are damped too. The passes work in place; a pass
// that changes nothing leaves every later pass nothing to change.
void markDampedCells() {
    for (int pass = 0; pass < 21; ++pass) {
        bool changed = false;
        for (int c = 1; c <= NoCells; ++c) {
            if (Cdamp[c] != 0) continue;
            int open = 0;
            for (const int* nb : {Ccells, Ccelln, Ccelle, Ccellw, Ccellt, Ccellb}) {
                const int x = nb[c];
                if (x > 0 && Cdamp[x] == 0) ++open;
            }
            if (open == 0 || (open == 1 && Cgroup[c] == 0)) {
                Cdamp[c] = 1;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// Monitoring points: the cell `level` steps above the column's lowest (or
// the top cell of a lower column).
void placeMonitoringPoints() {
    const int periods = std::min(NoTimeoPeriods, MaxTimeoPeriods);
    for (int p = 0; p < periods; ++p) {
        TimeoRecord& r = TimeoRecords[p];
        const int entries = std::min(r.count, MaxTimeoEntries);
        for (int e = 0; e < entries; ++e) {
            const int i = r.i[e], j = r.j[e];
            if (i < 1 || i > ni || j < 1 || j > nj) continue;
            int c = static_cast<int>(zval[i][j][0]);
            if (c > 0)
                for (int steps = 0; steps <= r.level[e] && Ccellt[c] != 0; ++steps) c = Ccellt[c];
            r.number[e] = std::max(c, 0);
        }
    }
}

// F 358: depth, bed level, bed change and the flux-to-speed ratio summed per
// grid point between the 5th and 6th times, over the window clipped to the grid.
void sampleBedStatistics() {
    if (!(Fint(358, 1) > 0 && Freal(358, 5) < stimet && stimet < Freal(358, 6))) return;
    if (!f358raster1 || !f358raster2 || !f358raster3 || !f358raster4) return;
    const int i0 = std::max(Fint(358, 1), 0), i1 = std::min(Fint(358, 2), ni + 1);
    const int j0 = std::max(Fint(358, 3), 0), j1 = std::min(Fint(358, 4), nj + 1);
    if (NoBedSamples == 0)
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j)
                f358raster1[i][j] = f358raster2[i][j] = f358raster3[i][j] = f358raster4[i][j] = 0;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const double bed = zval[i][j][1];
            f358raster1[i][j] += zval[i][j][nk] - bed;
            f358raster2[i][j] += bed;
            if (Surfaces) f358raster3[i][j] += std::fabs(bed - Surfaces[0][i][j]);
            double flux = 0, speed = 0;
            int c = static_cast<int>(zval[i][j][0]);
            for (int steps = 0; c > 0 && Ccellt[c] != 0 && steps < NoCells; ++steps, c = Ccellt[c]) {
                const int f = Csurft[c];
                const double v = std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
                if (Faz[f] == 0 || v == 0) continue;
                flux += std::fabs(Fflux[f]) / Faz[f];
                speed += v;
            }
            if (speed > 0) f358raster4[i][j] += flux / speed;
        }
    NoBedSamples += 1;
}

int levelsOfBlock1() {
    if (NoBlocks < 1) return 0;
    const BlockRecord& b = BlockTable[1];
    int sum = 0;
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) sum += nolevelsij[i][j];
    return sum;
}

// F 1 D: a cross-section of block 1 without a wet column splits the grid;
// its profile goes to the log. The log level changes only what is logged: a
// run with F 1 D ended here (a dump of the results and the grid file, exit
// -77) where the same run without it went on, so a split grid now goes on
// either way, and what it leads to (an outlet left without a wet face)
// ends the run by its own stop.
void checkSplitCrossSections() {
    if (!detailedLog() || NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart; i <= b.iend; ++i) {
        bool wet = false;
        for (int j = b.jstart; j <= b.jend && !wet; ++j) wet = zval[i][j][0] > 0;
        if (wet) continue;
        LogScope log;
        log.printf("Error: Grid split for cross-section no %d\n", i);
        log.printf("Cross-section profile: zval[1],zval[i][znumber],zval[i-1][znumber],Bminwaterlevel\n");
        for (int j = b.jstart; j <= b.jend; ++j) {
            const int bed = pointbed[i][j];
            if (Fint(371, 1) < 1 || !Bminwaterlevel)
                log.printf("%d %d %d %lf %lf %lf\n", j, bed, activeij[i][j], zval[i][j][1], zval[i][j][nk],
                           zval[i - 1][j][nk]);
            else
                log.printf("%d %d %d %lf %lf %lf %lf\n", j, bed, activeij[i][j], zval[i][j][1], zval[i][j][nk],
                           zval[i - 1][j][nk], Bminwaterlevel[bed]);
        }
    }
}

}  // namespace

bool generatorArraysReady(bool (*arraysExist)()) {
    if (Fint(308) > 0 && Freal(209) < 0)
        logPrintf("Error: the F 209 data set has to be used when generating mpi grids\n");
    const double allocated = ensureUnstructuredArrays();
    MaxNested = 0;
    for (int b = 1; b <= std::min(NoBlocks, MaxBlocks); ++b) MaxNested = std::max(MaxNested, BlockTable[b].nested);
    if (allocated < -0.01 || !arraysExist()) {
        LogScope log;
        log.printf("Error in allocation of arrays. The array size is probably\n");
        log.printf("larger than what is available of memory on your computer\n\n");
        StatusText.set(" Error in array allocation       ");
        return false;
    }
    waitPoint(1, "PauseFlag = 1");
    if (PauseFlag.load() == 30 && isComputationThread()) haltPoint(30, "PauseFlag = 30");
    return true;
}

int Unstructure() {
    // Prologue.
    if (Fletter(1) == 'P') GridTimeStart = omp_get_wtime();
    // A plan cell folded over itself would pass every later check as a
    // plausible volume; the grid made from a koosurf of any origin stops here.
    refuseFoldedPlanCells();
    if (Fint(488) > 0) {
        const int result = Unstructure2();
        return result < 0 ? result : 0;
    }
    if (reportProgress()) logPrintf("Generating grid with F 64 %d algorithm. \n", Fint(64));
    if (!generatorArraysReady(structuredArraysExist)) return -1;

    NoPoints = NoCells = NoSurfaces = 0;
    GridRenumber = 1;
    GridRegenerated = 1;
    checkBlockRanges();
    refreshCapacityLimits();
    clearWorkArrays();
    if (!checkLevels()) return -1;
    MaxDepth = std::max(MaxDepth, PassDepth);
    if (Freal(209) > 0) MaxDepth = Freal(209);
    keepFormerColumns();
    computePlanAreas();
    if (Freal(94, 1) < 0) setDryDepths();
    dropCoarseLevels();
    dropSlideBlock();
    addRefinedBlockOnce();

    // Generation.
    const int generated = generateCells();
    if (generated < 0) return generated;

    // Tail.
    if (Fint(114) == 20) substituteNeighbours();
    if (const int listed = listNestedBoundaryCells()) return listed;
    NoConnections = 0;
    CellFirst = 1;
    FaceFirst = 1;
    CellLast = NoCells;
    FaceLast = NoSurfaces;
    if (NoBlockConnections > 0)
        if (const int joined = joinFreeSides(1, NoCells); joined < 0) return joined;
    NoConnectionsGenerated = NoConnections;
    if (Fint(348) > 0) connectBlockSides();
    dropRefinedBlockEntries();
    bedCellNumbering();
    smoothWetEdge();
    slideBlock();
    NoCellsGenerated = NoCells;
    // The depth-averaged layer of an earlier generation still closes the
    // table here; the step below drops or rebuilds it. It is not part of the
    // grid as generated, whose counts a result file records: a result written
    // after a surface update or a bed rebuild must fit a grid made afresh.
    NoBlocksGenerated = NoBlocks > 1 && BlockTable[NoBlocks].kind == 1 ? NoBlocks - 1 : NoBlocks;
    NoSurfacesGenerated = NoSurfaces;
    NoBlockConnectionsGenerated = NoBlockConnections;
    if (const int layer = depthAveragedLayer(); layer < 0) return layer;
    markDampedCells();
    placeMonitoringPoints();
    sampleBedStatistics();
    waitPoint(2, "PauseFlag = 2");
    if (Fletter(1) == 'Q' || Fint(299) > 0) {
        logPrintf("End of Unstructure, Iter = %d, NoCells = %d\n", Iter.load(), NoCells);
        logPrintf("Number of antlin points: %d, NoPoints: %d\n", levelsOfBlock1(), NoPoints);
    }
    if (NoCells == 0) {
        logPrintf("Warning: No cells were generated in grid\n");
        StatusText.set("Warning: No cells generated in grid. For 2D: remember F 159");
        if (Fint(159, 1) == 1)
            logPrintf("If you are generating a 2D width-averaged grid, you need need to modify the F 159 data set "
                      "so that the 4th integer is 1\n");
    }
    for (int b = 1; b <= NoBlocks; ++b)
        if (generatedBlock(BlockTable[b]) && nj <= BlockTable[b].jend)
            fatalLog(-44, "Error in allocation of blocks: increase 2nd integer on G 1 data set\n\n");
    checkSplitCrossSections();
    // A cell turned upside down would reach the cell geometry as a plausible
    // volume; named here with its column, where the grid it came from is known.
    reportNegativeHeights();
    if ((Fint(314, 1) > 0 || Fint(314, 2) > 0) && (!DischargeGroups || DischargeGroups[1].surfno == 0))
        setUpDefaultDischargeGroups();
    if (reportProgress()) logPrintf("End Unstructure %d cells\n", NoCells);
    if (Fletter(1) == 'P') {
        const double t = omp_get_wtime();
        logPrintf("Grid genereation time: %lf seconds at %lf seconds\n", t - GridTimeStart, GridTimeStart - WallStart[0]);
        GridTimeTotal += t - GridTimeStart;
    }
    MetricComputed = 0;
    return 1;
}

int generateGrid() {
    const int result = Unstructure();
    if (result < 0) fatalLog(-4, "Grid generation failed, Unstructure returned %d\n", result);
    return result;
}
