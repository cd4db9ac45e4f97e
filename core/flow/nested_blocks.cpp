// Coupling of the parent grid to its nested blocks by F 261: the relaxed
// volume average after the solve and the source variants before it.
//
// Blocks are walked by their cell ranges; a nested cell with a parent outside
// the grid takes no part. The variant is chosen once per call. Variants 18
// and 19 clear and apply their sums over every block (the last one included),
// so no sum of an earlier call is left in a parent block at the end of the
// table; 19 clears them in every block that can hold a parent cell.
#include "core/flow/nested_blocks.h"

#include "core/flow/flow_sources.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> SourcesCalls{0}, AverageCalls{0};
std::atomic<void (*)(const char*)> Observer{nullptr};

void noteCall(std::atomic<int>& calls, const char* name) {
    ++calls;
    if (auto observer = Observer.load()) observer(name);
}

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Visits the cells of every block whose nesting level passes the test.
template <class Level, class Visit>
void forBlockCells(Level takes, Visit visit) {
    const int blocks = std::min(NoBlocks, MaxBlocks);
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!takes(r.nested)) continue;
        const int first = std::max(r.cellstart, 1), last = std::min(r.cellend, NoCells);
        for (int c = first; c <= last; ++c) visit(c);
    }
}

// Visits every nested cell of the levels passing the test with its parent.
template <class Level, class Visit>
void forNestedCells(Level takes, Visit visit) {
    forBlockCells([&](int level) { return level > 0 && takes(level); },
                  [&](int c) {
                      const int p = Cparent[c];
                      if (isCell(p)) visit(c, p);
                  });
}

bool parentLevel(int level) { return level < MaxNested; }
bool anyNested(int level) { return level > 0; }
bool aboveFirst(int level) { return level > 1; }

// 11-15: the parent's equation leans towards each nested value by f.
void divideParents(double f) {
    const double keep = 1.0 - f;
    forNestedCells(anyNested, [&](int c, int p) {
        Cap[p] /= keep;
        Csource[p] += Cf[c] * f * Cap[p];
    });
}

// 16, 17: the parent's Cap grows by the nested cell's volume share of it.
template <class Level>
void raiseParents(Level takes, double f) {
    forNestedCells(takes, [&](int c, int p) {
        if (!(Cvol[p] > 0.0)) return;
        const double d = Cvol[c] * Cap[p] / Cvol[p];
        Cap[p] += d;
        Csource[p] += d * Cf[c] * f;
    });
}

void clearSums(int c) { CoupleA[c] = CoupleB[c] = 0.0; }

// 18: interface entries with a negative first weight pull their first source
// cell towards the nested boundary cell's value.
void interfaceMeans(double f) {
    forBlockCells(parentLevel, clearSums);
    const int entries = interfaceEntryCount();
    for (int l = 1; l <= entries; ++l) {
        if (!(InterfaceWeights[l][0] < -1e-20)) continue;
        const int n = InterfaceCell[l], s = InterfaceSourceCells[l][0];
        if (!isCell(n) || !isCell(s)) continue;
        CoupleA[s] += Cf[n];
        CoupleB[s] += 1.0;
    }
    forBlockCells(parentLevel, [&](int c) {
        if (CoupleB[c] > 0.5) Csource[c] += (CoupleA[c] / CoupleB[c] - Cf[c]) * f * Cap[c];
    });
}

// 19: the covered share of a main-grid cell's source comes from its nested cells.
void replaceCoveredSources() {
    forBlockCells(parentLevel, clearSums);
    forNestedCells(aboveFirst, [&](int c, int p) {
        CoupleA[p] += Csource[c];
        CoupleB[p] += Cvol[c];
    });
    forBlockCells([](int level) { return level <= 0; },
                  [&](int c) {
                      if (!(Cvol[c] > 0.0)) return;
                      Csource[c] = Csource[c] * (1.0 - CoupleB[c] / Cvol[c]) + CoupleA[c];
                  });
}

}  // namespace

void nestedBlockSources() {
    noteCall(SourcesCalls, "nestedBlockSources");
    const int variant = Fint(261, 1);
    const double f = Freal(261, 2);
    if (variant >= 11 && variant <= 15 && !(f < 1.0))
        fatalLog(1, "Error: the second F 261 value must be below 1 for F 261 = %d, it is %lf\n", variant, f);
    if (MaxNested <= 0 || !Cparent || !Cf || !Cap || !Csource || !Cvol) return;
    switch (variant) {
    case 11: case 12: case 13: case 14: case 15: divideParents(f); break;
    case 16: raiseParents(anyNested, f); break;
    case 17: raiseParents(aboveFirst, f); break;
    case 18:
        if (CoupleA && CoupleB) interfaceMeans(f);
        break;
    case 19:
        if (CoupleA && CoupleB) replaceCoveredSources();
        break;
    default: break;
    }
}

void nestedBlockAverage() {
    noteCall(AverageCalls, "nestedBlockAverage");
    if (MaxNested <= 0 || !Cparent || !Cf || !Cap || !Csource || !Cvol) return;
    const double f = Freal(261, 2);
    // Cap gathers the covered volume, Csource the nested cells' content.
    forBlockCells(parentLevel, [](int c) { Cap[c] = Csource[c] = 0.0; });
    forNestedCells(anyNested, [](int c, int p) {
        Csource[p] += Cf[c] * Cvol[c];
        Cap[p] += Cvol[c];
    });
    forBlockCells(parentLevel, [&](int c) {
        const double covered = Cap[c];
        const double uncovered = std::max(Cvol[c] - covered, 0.0);
        Cap[c] += uncovered;
        Csource[c] += uncovered * Cf[c];
        // Without nested cells the mean is the cell's own value: kept exactly.
        if (covered > 0.0 && Cap[c] > 0.0) Cf[c] = f * Csource[c] / Cap[c] + (1.0 - f) * Cf[c];
    });
}

int nestedBlockSourcesCalls() { return SourcesCalls.load(); }
int nestedBlockAverageCalls() { return AverageCalls.load(); }
void setNestedBlockObserver(void (*observer)(const char* name)) { Observer.store(observer); }
