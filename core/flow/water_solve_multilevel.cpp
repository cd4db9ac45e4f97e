// The multi-level flow driver (F 152 levels): the main flow loop on every
// grid level from the coarsest to the finest, each coarse solution carried
// to the next finer level as a correction. Level 1 is the grid itself; level
// 2 has one cell per grid column, each further level merges four cells of
// the one below (F152list[c][1..4]; for a level-2 cell entry 1 is the
// column's lowest cell and the others follow upward through Ccellt).
//
// The correction a coarse cell hands down is what its value changed in the
// round. Right after the restriction that is the coarse value less the mean
// of the cells it covers; later rounds do not restrict again, and that
// difference would then pull a converged fine solution back towards the
// coarse grid's own solution in every round, so that the grid level never
// converges. With the change, a coarse level that has nothing more to add
// leaves the fine solution alone.
#include "core/flow/flow_drivers.h"
#include "core/flow/flow_run.h"
#include "core/grid/added_blocks.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double EpsilonFloor = 1e-15;

// The six fields carried between the levels, in the order they are treated.
constexpr int CarriedFields = 6;
double* carriedField(int n) {
    switch (n) {
    case 0: return Cxvel;
    case 1: return Cyvel;
    case 2: return Czvel;
    case 3: return Cpres;
    case 4: return Ckinen;
    default: return Cepsilon;
    }
}

// The lower bound of a field after a correction (none for velocity and pressure).
bool floorOf(int n, double& floor) {
    if (n == 4) floor = Freal(138);
    if (n == 5) floor = EpsilonFloor;
    return n >= 4;
}

// The coarse values at the start of the round, field after field over the
// coarse cells (levels 2 .. F 152 follow each other); kept between calls.
std::vector<double> RoundStart;
int CoarseFirst = 0, CoarseCount = 0;

// Block record of level L: the levels are the last F 152 - 1 records, level 1
// ends with the record before them.
int levelRecord(int L) { return NoBlocks - Fint(152) + L; }

void selectLevel(int L) {
    const int r = levelRecord(L);
    const BlockRecord& b = BlockTable[r];
    CurrentLevel = L;
    BlockID = r;
    CellFirst = L == 1 ? 1 : b.cellstart;
    FaceFirst = L == 1 ? 1 : b.surfstart;
    CellLast = b.cellend;
    FaceLast = b.surfend;
}

// The cells of level L - 1 that coarse cell c covers: the column from its
// lowest cell upward (L = 2) or the four children (L >= 3).
template <class Visit>
void forCovered(int L, int c, const Visit& visit) {
    if (L == 2) {
        for (int f = F152list[c][1], steps = 0; f > 0 && steps < NoCells; f = Ccellt[f], ++steps) visit(f);
        return;
    }
    for (int k = 1; k <= 4; ++k)
        if (F152list[c][k] > 0) visit(F152list[c][k]);
}

// The value of level L's cell c as the level below sees it: the column mean
// (L = 2) or a quarter of the sum over the four children (L >= 3).
double coveredMean(int L, int c, const double* v) {
    double sum = 0;
    int n = 0;
    forCovered(L, c, [&](int f) {
        sum += v[f];
        ++n;
    });
    if (L >= 3) return 0.25 * sum;
    return n > 0 ? sum / n : v[c];
}

// body(first, last) over the cells of level L: on F 206 threads when given
// (each coarse cell reads and writes only its own cells and those it covers).
template <class Body>
void overLevel(int L, const Body& body) {
    const BlockRecord& b = BlockTable[levelRecord(L)];
    const int first = b.cellstart, last = b.cellend;
    const int chunks = Fint(206);
    if (chunks <= 0) {
        body(first, last);
        return;
    }
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange r = myThreadRange(first, last, chunks);
        body(r.first, r.last);
    }
}

// Every coarse level from the one below it, finest first.
void restrictToCoarseLevels() {
    for (int L = 2; L <= Fint(152); ++L) {
        selectLevel(L);
        for (int n = 0; n < CarriedFields; ++n) {
            double* v = carriedField(n);
            overLevel(L, [&](int first, int last) {
                for (int c = first; c <= last; ++c) v[c] = coveredMean(L, c, v);
            });
        }
    }
}

void keepRoundStart() {
    for (int n = 0; n < CarriedFields; ++n) {
        const double* v = carriedField(n) + CoarseFirst;
        std::copy(v, v + CoarseCount, RoundStart.begin() + static_cast<std::size_t>(n) * CoarseCount);
    }
}

// The cells level L covers shifted by the change of the coarse value in this
// round; k and epsilon kept at their floors.
void prolong(int L) {
    for (int n = 0; n < CarriedFields; ++n) {
        double* v = carriedField(n);
        const double* start = RoundStart.data() + static_cast<std::size_t>(n) * CoarseCount - CoarseFirst;
        double floor = 0;
        const bool floored = floorOf(n, floor);
        overLevel(L, [&](int first, int last) {
            for (int c = first; c <= last; ++c) {
                const double d = v[c] - start[c];
                forCovered(L, c, [&](int f) {
                    v[f] += d;
                    if (floored) v[f] = std::max(v[f], floor);
                });
            }
        });
    }
}

// The level records at the end of the block table match F 152.
bool levelsInPlace() {
    const int levels = Fint(152);
    if (levelRecord(1) < 1 || BlockTable[levelRecord(1)].derived != 0) return false;
    for (int L = 2; L <= levels; ++L)
        if (BlockTable[levelRecord(L)].derived != L) return false;
    return true;
}

void (*MultiLevelObserver)() = nullptr;

}  // namespace

void setWaterSolveMultiLevelObserver(void (*observer)()) { MultiLevelObserver = observer; }

int WaterSolveMultiLevel() {
    if (MultiLevelObserver) {
        MultiLevelObserver();
        return 0;
    }
    if (!flowGridInMemory()) {
        logPrintf("Error: no grid in memory, the water flow is not computed\n");
        FlowRunning = 0;
        return FlowNoGrid;
    }
    const int levels = Fint(152);
    // One level is the grid alone: there is nothing coarser to build.
    if (levels >= 2 && BlockTable[NoBlocks].derived == 0) add2DBlocks();
    if (!levelsInPlace()) {
        logPrintf("Error: the grid levels at the end of the block table do not match F 152 %d\n", levels);
        FlowRunning = 0;
        return FlowNoGrid;
    }
    if (FlowInitialized == 1) restrictToCoarseLevels();
    if (levels >= 2) {
        CoarseFirst = BlockTable[levelRecord(2)].cellstart;
        CoarseCount = std::max(0, BlockTable[levelRecord(levels)].cellend - CoarseFirst + 1);
        RoundStart.resize(static_cast<std::size_t>(CarriedFields) * CoarseCount);
    }

    const int rounds = Fint(37) > 0 ? 20 : Kint(1, 1);
    const int breakOnEntry = ErrorBreak;
    // The run is judged by the grid's own level in the last round: converged
    // when its solve converged, else not converged after the K 1 rounds.
    FlowRunScope run(Fint(37) == 0, Freal(17) <= 1e-8);
    for (int k = 1; k <= rounds; ++k) {
        if (Fint(37) == 0) Iter = k;
        // The line of a run that ends here names the place of the last round's solves.
        run.startOuterIteration(k == rounds);
        if (levels >= 2) keepRoundStart();
        for (int L = levels; L >= 1; --L) {
            selectLevel(L);
            if (run.owner()) recordFlowOutcome(FlowOutcome::Running);
            WaterSolve();
            // A level that diverged (the monitor has reported it) leaves
            // nothing worth carrying on.
            if (ErrorBreak != 0 && breakOnEntry == 0) {
                selectLevel(1);
                return 0;
            }
            if (L >= 2) prolong(L);
        }
        if (userStopEndsRun(run)) return 0;
    }
    return 0;
}
