#include "core/flow/pressure_group_sources.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/flow/column_pairs.h"
#include "core/flow/log_profile.h"
#include "core/linsolve/equation_context.h"
#include "core/model/boundary_tables.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"

namespace {

constexpr int LastGroup = NoDischargeGroups - 1;

// Notes written once per flow run.
bool noBedNoted[NoDischargeGroups];
bool roughnessNoted = false;
bool pairingNoted = false;
bool froudeNoted[NoDischargeGroups];
bool levelNoted[NoDischargeGroups];
// Said once per run, not once per time step (initFlow runs every step).
bool levelRuleNoted[NoDischargeGroups];
// Whether the reference level of this pass came from the levels of timei.
bool ReferenceFromSeries = false;

// What each group's faces gave their cells on the last pass (kg/s, into the
// grid), and the sum of the group being spread.
double SourceDischarge[NoDischargeGroups];
double GroupSum = 0.0;

// Every group source passes here, so that the group's total is what the
// cells actually got, whichever rule shaped it.
inline void give(int c, double amount) {
    Csource[c] += amount;
    GroupSum += amount;
}

// The list length of a group, read once per pass and clamped, so that an
// edit from the discharge editor cannot index past the list.
int listLength(int g) {
    const int n = __atomic_load_n(&DischargeGroups[g].surfno, __ATOMIC_RELAXED);
    return n < 0 ? 0 : (n > MaxGroupFaces ? MaxGroupFaces : n);
}

// The cell inside the grid behind face f; 0 for a stale face number.
int innerCell(int f) {
    if (f < 1 || f > NoSurfaces) return 0;
    const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
    return c >= 1 && c <= NoCells ? c : 0;
}

// The mass flux of face f, 0 for "no face" and a stale number.
double faceFlux(int f) { return f >= 1 && f <= NoSurfaces ? Fflux[f] : 0.0; }

bool isTop(int c) { return Ccellt[c] == 0; }
bool isBed(int c) { return Ccellb[c] == 0; }
double topLevel(int c) { return Czcenter[c] + Ckdist[c]; }
double bedLevel(int c) { return Czcenter[c] - Ckdist[c]; }

// Outward volume flux of the cell velocity through face f (m3/s), from the
// unit normal times the area.
double outfluxNormal(int f, int c) { return -(Cxvel[c] * Fvecx[f] + Cyvel[c] * Fvecy[f]) * Fsign[f] * Fareas[f]; }

double cyclicVelocity(int level) { return level >= 0 && level <= MaxCyclicLevels ? CyclicValue2[level] : 0.0; }

// Weight rules of the spreads. Each is started before every pass over the
// list, so that the weights summed and the weights applied are the same.
struct AreaWeight {
    void start() {}
    double operator()(int, int f, int) const { return Fareas[f]; }
};

// Spreads sign * Q over the faces of the list in proportion to the rule's
// weights (sum + constant), in forward or backward list order.
template <class Rule>
void spread(const DischargeGroup& d, int n, double Q, double sign, double constant, Rule rule,
            bool backward = false) {
    double sum = 0.0;
    rule.start();
    for (int k = 0; k < n; ++k) {
        const int q = backward ? n - 1 - k : k;
        const int f = d.surflist[q];
        if (const int c = innerCell(f)) sum += rule(q, f, c);
    }
    const double share = sign * Q / (sum + constant);
    rule.start();
    for (int k = 0; k < n; ++k) {
        const int q = backward ? n - 1 - k : k;
        const int f = d.surflist[q];
        if (const int c = innerCell(f)) give(c, share * rule(q, f, c));
    }
}

void spreadByArea(const DischargeGroup& d, int n, double Q, double sign, double constant) {
    spread(d, n, Q, sign, constant, AreaWeight{});
}

// --- outflow groups ---

// F 180 3: every face takes the outward flux of its cell's velocity.
void velocityOutflow(const DischargeGroup& d, int n) {
    for (int q = 0; q < n; ++q) {
        const int f = d.surflist[q];
        if (const int c = innerCell(f)) give(c, -1000.0 * std::fmax(outfluxNormal(f, c), 0.0));
    }
}

// F 180 1: critical flow over the outlet section; the outflow follows the
// ratio of the critical discharge to the given one.
void criticalOutflow(const DischargeGroup& d, int n) {
    const int cFirst = innerCell(d.surflist[0]), cLast = innerCell(d.surflist[n - 1]);
    const double D = d.discharge;
    if (!cFirst || !cLast || D == 0.0) return;
    double A = 1e-20;
    for (int q = 0; q < n; ++q)
        if (innerCell(d.surflist[q])) A += Fareas[d.surflist[q]];
    const double W = std::hypot(Cxcenter[cFirst] - Cxcenter[cLast], Cycenter[cFirst] - Cycenter[cLast]) + 1e-20 +
                     Cjdist[cFirst] + Cjdist[cLast];
    const double r = 1000.0 * std::sqrt(9.81 * A / W) / D;
    const double Q = r > 3.0 ? 1.316 * D : (r < 0.3 ? 0.74 * D : D * std::pow(r, 0.25));
    spreadByArea(d, n, Q, -1.0, 1e-20);
}

// F 234 3 and 4: every face takes the smaller of its cell's outward flux
// and its share of the mean velocity, plus `largerWeight` (0 to 1) times the
// difference to the larger one.
void outletRule(const DischargeGroup& d, int n, double meanVelocity, double largerWeight) {
    for (int q = 0; q < n; ++q) {
        const int f = d.surflist[q];
        const int c = innerCell(f);
        if (!c) continue;
        const double q1 = -(Cxvel[c] * Fax[f] + Cyvel[c] * Fay[f] + 1e-20) * Fsign[f];
        const double q2 = meanVelocity * Fareas[f];
        const double larger = std::fmax(q1, q2), smaller = std::fmin(q1, q2);
        const double taken = largerWeight >= 1.0 ? larger : smaller + largerWeight * (larger - smaller);
        give(c, -1000.0 * taken);
    }
}

double groupArea(const DischargeGroup& d, int n) {
    if (d.area > 0.0) return d.area;
    double a = 0.0;
    for (int q = 0; q < n; ++q)
        if (innerCell(d.surflist[q])) a += Fareas[d.surflist[q]];
    return a;
}

// F 234 3: subcritical mean flow (depth above V^2/g) takes the larger flux.
void froudeOutflow(const DischargeGroup& d, int n, int g, double Q) {
    double tops = 0.0, beds = 0.0;
    int bedCount = 0;
    for (int q = 0; q < n; ++q) {
        const int c = innerCell(d.surflist[q]);
        if (!c) continue;
        if (isTop(c)) tops += topLevel(c);
        if (isBed(c)) {
            beds += bedLevel(c);
            ++bedCount;
        }
    }
    if (bedCount == 0) {
        if (!froudeNoted[g]) {
            logPrintf("Warning: outflow group %d has no bed cell for the depth of F 234 3, "
                      "its discharge is spread by face area\n", g);
            froudeNoted[g] = true;
        }
        spreadByArea(d, n, Q, -1.0, 1e-30);
        return;
    }
    const double Vm = 0.001 * Q / groupArea(d, n);
    const double H = (tops - beds) / bedCount;
    outletRule(d, n, Vm, H > Vm * Vm / 9.81 ? 1.0 : 0.0);
}

// F 234 4: a water level above the reference level takes the larger flux,
// one below it the smaller, and within LevelRuleBand / 2 of it a linear
// blend of the two. A bare switch has no steady state at constant inflow:
// the outlet's total jumps between the sums of the larger and the smaller
// fluxes (0.531 and 0.475 m3/s for 0.5 m3/s in a 2 m wide flume), the
// level crosses the reference at every inner iteration, and the levels
// swing by millimetres (2.5 mm at 1 s steps, 6 mm at 5 s). 1 cm is small
// against the level differences the rule acts on and wide enough for steps
// of 0.5 to 5 s in that flume.
constexpr double LevelRuleBand = 0.01;

double largerFluxWeight(double levelAboveReference) {
    return std::fmin(1.0, std::fmax(0.0, 0.5 + levelAboveReference / LevelRuleBand));
}

// When the top cells store the water of the step (F 36 50, F 419 2), the
// level is the grid's plus what the column stored since the step began: the
// grid level alone is a step old, and deciding on it swung the outlet
// column by 1 cm from step to step.
void levelOutflow(const DischargeGroup& d, int n, int g, double Q, double referenceLevel) {
    // Said once per run: the rule acts on the flow only, and a transient run
    // that writes no results would otherwise show no sign of it.
    if (!levelRuleNoted[g]) {
        if (ReferenceFromSeries)
            logPrintf("Level outlet (F 234 4): outflow group %d keeps its level near the outlet level of timei "
                      "(%.4f m at t = %.3f s): above it its faces take the larger of their cells' outflux and "
                      "their share of the group's discharge, below it the smaller\n",
                      g, referenceLevel, stimet);
        else
            logPrintf("Warning: F 234 4 (the level outlet) finds no outlet level in timei (the fifth value of "
                      "the I lines): outflow group %d is held to a level of 0 m, so its faces take the larger of "
                      "their cells' outflux and their share of the group's discharge; give the outlet level in "
                      "timei\n",
                      g);
        levelRuleNoted[g] = true;
    }
    const bool storing = levelFromTopCellPressure() && Cbedcell;
    double tops = 0.0;
    int topCount = 0;
    for (int q = 0; q < n; ++q) {
        const int c = innerCell(d.surflist[q]);
        if (c && isTop(c)) {
            tops += topLevel(c) + (storing ? storedLevelRise(Cbedcell[c]) : 0.0);
            ++topCount;
        }
    }
    if (topCount == 0) {
        if (!levelNoted[g]) {
            logPrintf("Warning: outflow group %d has no top cell for the water level of F 234 4, "
                      "its discharge is spread by face area\n", g);
            levelNoted[g] = true;
        }
        spreadByArea(d, n, Q, -1.0, 1e-30);
        return;
    }
    const double Vm = 0.001 * Q / groupArea(d, n);
    outletRule(d, n, Vm, largerFluxWeight(tops / topCount - referenceLevel));
}

struct CyclicOutWeight {
    const DischargeGroup& d;
    void start() {}
    double operator()(int q, int f, int) const {
        return std::fmax(0.0, (cyclicVelocity(d.surflevel[q]) * Fax[f] + 1e-20) * -Fsign[f]);
    }
};

// The cell whose velocity an outlet face of cell c follows: c itself, or,
// while the depth-averaged layer is solved, the layer cell over c's column.
// The 3D velocities of the hydrostatic driver come from a solve of their own
// that no pressure correction holds to continuity: an outlet weighted by them
// let the layer's whole outflow leave through the one column whose 3D cells
// still ran downstream, and the 3D flow of the others turned and ran back in
// from the outlet, in a run that converged. The layer's own velocity is the
// flow being solved.
std::vector<int> LayerCellOver;  // per 3D cell, while the layer is solved; empty otherwise

int velocityCell(int c) {
    return c < static_cast<int>(LayerCellOver.size()) && LayerCellOver[c] > 0 ? LayerCellOver[c] : c;
}

void mapColumnsToLayer() {
    LayerCellOver.assign(static_cast<std::size_t>(NoCells) + 1, 0);
    forColumnPairs([](int top, int cell2D) {
        for (int c = top, steps = 0; c >= 1 && c <= NoCells && steps < NoCells; c = Ccellb[c], ++steps)
            LayerCellOver[c] = cell2D;
    });
}

// A zero-gradient outflow group under the layer of the depth-averaged drivers
// (F 68 1, 3 and 4; the shallow-water layer of F 311 is the columns' own cells).
bool zeroGradientOutletUnderLayer() {
    const int f68 = Fint(68);
    if (f68 != 1 && f68 < 3) return false;
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (listLength(g) > 0 && d.inflow == 0 && d.zerogradient == 1) return true;
    }
    return false;
}

// The small bias velocity points out of the domain along the face's own
// horizontal normal, so that an outlet at rest (the first iteration) takes
// its discharge by area whatever direction it faces; a bias along +x alone
// gave an outlet facing any other way no weight at all until the flow had
// reached it, and the run stopped on continuity. For an outlet facing +x
// the bias is the same 1e-10 m/s on U as before.
struct ZeroGradientWeight {
    void start() {}
    double operator()(int, int f, int c) const {
        const int v = velocityCell(c);
        const double outX = -Fsign[f] * Fax[f], outY = -Fsign[f] * Fay[f];
        const double length = std::hypot(outX, outY);
        const double biasX = length > 0.0 ? 1e-10 * outX / length : 0.0;
        const double biasY = length > 0.0 ? 1e-10 * outY / length : 0.0;
        return std::fmax(0.0, ((Cxvel[v] + biasX) * Fax[f] + (Cyvel[v] + biasY) * Fay[f]) * -Fsign[f]);
    }
};

bool rivers36() {
    const int f36 = Fint(36);
    return f36 == 1 || (f36 >= 15 && f36 <= 19);
}

// Table of the outflow rules: the first matching row; a group whose inflow
// flag is neither 0 nor 1 takes only the last two.
void outflowSources(const DischargeGroup& d, int n, int g, double referenceLevel) {
    const double Q = GroupDischarge[g];
    if (d.inflow == 0) {
        if (rivers36() && Fint(180) == 3) return velocityOutflow(d, n);
        if (rivers36() && Fint(180) == 1) return criticalOutflow(d, n);
        if (Fint(234) == 3) return froudeOutflow(d, n, g, Q);
        if (Fint(234) == 4) return levelOutflow(d, n, g, Q, referenceLevel);
        if (Fint(174, 1) < 0 && CyclicProfileReady > 0) return spread(d, n, Q, -1.0, 1e-40, CyclicOutWeight{d});
        if (d.zerogradient == 1) return spread(d, n, Q, -1.0, 1e-40, ZeroGradientWeight{});
    }
    if (d.zerogradient == 0) spreadByArea(d, n, Q, -1.0, 1e-30);
}

// --- inflow groups ---

// F 524: full weight in the lower half of the depth, falling to 0 at the top.
struct DepthWeight {
    double zTop, zBot;
    void start() {}
    double operator()(int, int f, int c) const {
        const double depth = zTop - zBot;
        const double w = depth > 0.0 ? std::fmin(1.0, 2.0 * (zTop - Czcenter[c]) / depth) : 1.0;
        return Fareas[f] * w;
    }
};

void depthWeightedInflow(const DischargeGroup& d, int n, double Q) {
    DepthWeight w{-100000.0, 100000.0};
    for (int q = 0; q < n; ++q)
        if (const int c = innerCell(d.surflist[q])) {
            w.zTop = std::fmax(w.zTop, topLevel(c));
            w.zBot = std::fmin(w.zBot, bedLevel(c));
        }
    spread(d, n, Q, 1.0, 1e-30, w);
}

// F 202: the logarithmic profile, started afresh before each pass over the
// list (both passes measure from the same bed levels).
struct LogWeight {
    LogProfile first;
    LogProfile profile;
    void start() { profile = first; }
    double operator()(int, int f, int c) { return Fareas[f] * profile.next(c); }
};

void logarithmicInflow(const DischargeGroup& d, int n, int g, double Q) {
    LogProfile profile;
    const LogProfileStart start = startLogProfile(d, n, Fint(202, 1), Freal(202, 2), &profile);
    // Without a bed level or a roughness height the logarithm has no value.
    if (start != LogProfileStart::Ready) {
        if (start == LogProfileStart::NoBedCell && !noBedNoted[g]) {
            logPrintf("Warning: discharge group %d has no bed cell, uniform inflow used instead of the "
                      "logarithmic profile\n", g);
            noBedNoted[g] = true;
        }
        if (start == LogProfileStart::NoRoughness && !roughnessNoted) {
            logPrintf("Warning: the roughness height of F 202 is not above 0, uniform inflow used instead of "
                      "the logarithmic profile\n");
            roughnessNoted = true;
        }
        spreadByArea(d, n, Q, 1.0, 1e-30);
        return;
    }
    spread(d, n, Q, 1.0, 1e-30, LogWeight{profile, profile}, true);
}

struct CyclicInWeight {
    const DischargeGroup& d;
    void start() {}
    double operator()(int q, int f, int) const { return cyclicVelocity(d.surflevel[q]) * Fareas[f]; }
};

// F 174 recirculation: group 1's faces weighted by the mean velocity of
// their cell and of the cell of group 2's face at the same list position.
struct RecirculationWeight {
    const DischargeGroup& out;
    void start() {}
    double operator()(int q, int f, int c) const {
        const int o = innerCell(out.surflist[q]);
        const double u = o ? 0.5 * (Cxvel[c] + Cxvel[o]) : Cxvel[c];
        return std::fmax(1e-4, u) * Fareas[f];
    }
};

void recirculationInflow(const DischargeGroup& in, int n1) {
    const int n2 = listLength(2);
    const int n = n1 < n2 ? n1 : n2;
    if (n1 != n2 && !pairingNoted) {
        logPrintf("Warning: discharge groups 1 and 2 list %d and %d faces, the recirculation pairs the first %d\n",
                  n1, n2, n);
        pairingNoted = true;
    }
    spread(in, n, in.discharge, 1.0, 1e-30, RecirculationWeight{DischargeGroups[2]});
}

// The file "inflow": a new point of the table starts at every face of a top
// cell; the walk ends at the first face beyond the table's last point.
struct InflowFileWeight {
    const DischargeGroup& d;
    int rows, r = 1;
    bool done = false;
    void start() {
        r = 1;
        done = false;
    }
    double operator()(int q, int f, int c) {
        if (done) return 0.0;
        if (isTop(c)) ++r;
        if (r > rows) {
            done = true;
            return 0.0;
        }
        const int m = d.surflevel[q] + 1;
        if (m < 1 || m > InflowFileCols || m >= InflowRowLength) return 0.0;
        return Fax[f] * InflowU[r][m] + Fay[f] * InflowV[r][m];
    }
};

// Table of the inflow rules: the first matching row.
void inflowSources(const DischargeGroup& d, int n, int g) {
    const double Q = GroupDischarge[g];
    const int L1 = Fint(174, 1);
    const bool cyclicFlag = CyclicRead == 1 || CyclicProfileReady == 1;
    const DischargeGroup& g2 = DischargeGroups[2];
    if (Fint(524) > 0 && Q > 0) return depthWeightedInflow(d, n, Q);
    if (Fint(202, 1) > 0 && Q > 0) return logarithmicInflow(d, n, g, Q);
    if (L1 != 0 && cyclicFlag) return spread(d, n, d.discharge, 1.0, 1e-30, CyclicInWeight{d});
    if (g == 1 && L1 > 0 && g2.inflow == 0 && Iter > L1 && !cyclicFlag) return recirculationInflow(d, n);
    if (g == 1 && InflowFileRows > 0 && (L1 <= 0 || g2.inflow == 1 || Iter <= L1 || cyclicFlag)) {
        const int rows = InflowFileRows < MaxInflowP ? InflowFileRows : MaxInflowP;
        return spread(d, n, d.discharge, 1.0, 1e-30, InflowFileWeight{d, rows});
    }
    spreadByArea(d, n, Q, 1.0, 1e-30);
}

// --- coarse levels ---

int coarseCell(int f) {
    int c = innerCell(f);
    for (int l = 1; c && l < CurrentLevel; ++l) {
        c = F152list[c][0];
        if (c < 1 || c > MaxCeller) c = 0;
    }
    return c;
}

// The spread on the coarse cells of level CurrentLevel. Weights of the
// outward flux are taken from the coarse cells themselves, so the sources
// add up to the group's discharge.
void coarseSources(const DischargeGroup& d, int n, int g) {
    const double Q = GroupDischarge[g];
    const bool byArea = d.inflow == 1 || d.zerogradient == 0;
    const bool byFlux = !byArea && d.inflow == 0 && d.zerogradient == 1;
    if (!byArea && !byFlux) return;
    auto weight = [&](int f, int c) {
        return byArea ? Fareas[f] : std::fmax(0.0, -(Cxvel[c] * Fvecx[f] + Cyvel[c] * Fvecy[f]) * Fsign[f]) * Fareas[f];
    };
    double sum = 0.0;
    for (int q = 0; q < n; ++q) {
        const int f = d.surflist[q];
        if (const int c = coarseCell(f)) sum += weight(f, c);
    }
    const double share = (d.inflow == 1 ? Q : -Q) / (sum + (byArea ? 1e-30 : 1e-20));
    for (int q = 0; q < n; ++q) {
        const int f = d.surflist[q];
        if (const int c = coarseCell(f)) give(c, share * weight(f, c));
    }
}

// --- the depth-averaged part ---

// The 3D grid blocks below the 2D layer (the last block).
bool columnBlock(int b) {
    const BlockRecord& r = BlockTable[b];
    return r.nested == 0 && r.kind == 0;
}

int blockCount() { return NoBlocks < MaxBlocks ? NoBlocks : MaxBlocks; }

void clearColumnBlocks() {
    for (int b = 1; b < blockCount(); ++b) {
        if (!columnBlock(b)) continue;
        const int first = BlockTable[b].cellstart < 1 ? 1 : BlockTable[b].cellstart;
        const int last = BlockTable[b].cellend > NoCells ? NoCells : BlockTable[b].cellend;
        for (int c = first; c <= last; ++c) Csource[c] = 0.0;
    }
}

// The 2D cells CellFirst, CellFirst + 1, ... take the column sums of the 3D
// columns in block and cell order.
void handOverColumns() {
    int J = CellFirst;
    for (int b = 1; b < blockCount(); ++b) {
        if (!columnBlock(b)) continue;
        const int first = BlockTable[b].cellstart < 1 ? 1 : BlockTable[b].cellstart;
        const int last = BlockTable[b].cellend > NoCells ? NoCells : BlockTable[b].cellend;
        for (int c = first; c <= last; ++c) {
            if (!isTop(c)) continue;
            if (J > CellLast) return;
            double sum = 0.0;
            int k = c;
            for (int steps = 0; k >= 1 && k <= NoCells && steps < NoCells; ++steps, k = Ccellb[k]) sum += Csource[k];
            Csource[J++] += sum;
        }
    }
}

// --- outlet options of F 181 ---

void fixOutletCells(bool pressure) {
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = listLength(g);
        if (n <= 0 || d.inflow != 0) continue;
        for (int q = 0; q < n; ++q) {
            const int c = innerCell(d.surflist[q]);
            if (!c) continue;
            Csource[c] = 0.0;
            if (!pressure) continue;
            double above = 0.0;
            int k = Ccellt[c];
            for (int steps = 0; k >= 1 && k <= NoCells && steps < NoCells; ++steps, k = Ccellt[k]) above += Ckdist[k];
            Cpres[c] = 9.81 * 1000.0 * (Ckdist[c] + 2.0 * above);
        }
    }
}

}  // namespace

void pressureGroupSources() {
    for (double& q : SourceDischarge) q = 0.0;
    if (!DischargeGroups || !Csource) return;

    // 1. Discharges and the reference level at the simulated time.
    double referenceLevel = 0.0;
    const bool series = TimeiFlag != 0 && NoTimeiSteps > 0 && TimeiTime && TimeiQ;
    if (series) {
        const TimeiPosition p = timeiPosition(stimet);
        for (int g = 1; g <= LastGroup; ++g) {
            if (listLength(g) <= 0 && g > 2) continue;
            GroupDischarge[g] = 1000.0 * (p.w * TimeiQ[p.before][g] + (1.0 - p.w) * TimeiQ[p.after][g]);
        }
        if (TimeiLevel) referenceLevel = p.w * TimeiLevel[p.before] + (1.0 - p.w) * TimeiLevel[p.after];
        ReferenceFromSeries = TimeiLevel != nullptr;
    } else {
        ReferenceFromSeries = false;
        for (int g = 1; g <= LastGroup; ++g) GroupDischarge[g] = DischargeGroups[g].discharge;
    }

    // 2. Net discharge for the continuity residual.
    NetGroupDischarge = 0.0;
    if (Fint(308) == 0)
        for (int g = 1; g <= LastGroup; ++g) {
            if (listLength(g) <= 0 || !(GroupDischarge[g] > 1e-8)) continue;
            NetGroupDischarge += DischargeGroups[g].inflow != 0 ? GroupDischarge[g] : -GroupDischarge[g];
        }

    if (!Cxvel || !Cyvel || NoCells <= 0) return;

    // 3. The depth-averaged part takes the 3D sources as column sums.
    const bool twoD = Ckind && CellFirst >= 1 && CellFirst <= NoCells && Ckind[CellFirst] == 1;
    if (twoD) clearColumnBlocks();
    if (twoD && zeroGradientOutletUnderLayer()) mapColumnsToLayer();
    else LayerCellOver.clear();

    // 4.-6. Group sources on the grid or on the coarse level.
    const bool coarse = CurrentLevel > 1 && F152list;
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int n = listLength(g);
        if (n <= 0) continue;
        GroupSum = 0.0;
        if (coarse) coarseSources(d, n, g);
        else if (d.inflow == 1) inflowSources(d, n, g);
        else outflowSources(d, n, g, referenceLevel);
        SourceDischarge[g] = GroupSum;
    }

    // 7. Hand-over to the 2D cells.
    if (twoD) handOverColumns();

    // 8. Fixed outlet cells.
    if (outletCellsHeld()) {
        fixOutletCells(Fint(234) == 1 && Cpres);
        for (int g = 1; g <= LastGroup; ++g)
            if (DischargeGroups[g].inflow == 0) SourceDischarge[g] = 0.0;
    }
}

double groupSourceDischarge(int g) { return g >= 1 && g <= LastGroup ? SourceDischarge[g] : 0.0; }

bool outletCellsHeld() { return Fint(181) > 0 && (Fint(234) == 1 || Fint(234) == 2); }

double heldOutletOutflow() {
    if (!outletCellsHeld() || !DischargeGroups || !Fflux || !Csurfe) return 0.0;
    // A cell behind two outlet faces (a corner, or faces of two groups)
    // lets its water out once.
    static std::vector<int> cells;
    cells.clear();
    for (int g = 1; g <= LastGroup; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (d.inflow != 0) continue;
        const int n = listLength(g);
        for (int q = 0; q < n; ++q)
            if (const int c = innerCell(d.surflist[q])) cells.push_back(c);
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    double out = 0.0;
    for (int c : cells)
        out += faceFlux(Csurfe[c]) - faceFlux(Csurfw[c]) + faceFlux(Csurfn[c]) - faceFlux(Csurfs[c]) +
               faceFlux(Csurft[c]) - faceFlux(Csurfb[c]);
    return -out;
}

void resetLevelOutletNote() {
    for (bool& noted : levelRuleNoted) noted = false;
}

void resetPressureGroupSourceNotes() {
    for (int g = 0; g < NoDischargeGroups; ++g) noBedNoted[g] = froudeNoted[g] = levelNoted[g] = false;
    roughnessNoted = false;
    pairingNoted = false;
}
