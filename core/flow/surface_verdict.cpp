#include "core/flow/surface_verdict.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/pressure_rule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The convergence monitor's test of the flow.
constexpr double ConvergedResidual = 0.001;
constexpr double LargestTolerance = 0.001;  // m
constexpr double DepthShare = 0.01;         // of the mean depth, for shallow flumes
// A move below this share of the tolerance is no move (round-off of a
// surface that has stopped).
constexpr double NoMoveShare = 1e-4;
// A grid point that moved by at least this share of the tolerance at either
// of the last two updates is judged by its own moves as well as by the
// largest: a point far from the one that moves most (the inlet of a reach
// whose reference cell lies at the outlet) answers late, turns back, or
// falls more slowly than the largest move, and the largest move's ratio then
// leaves it short of where it goes.
constexpr double OwnMovesShare = 0.05;

// A layer count that flips: of the last FlipWindow updates, FlipsInWindow or
// more took back a layer change a column made within the window (the flips
// of a 500 m reach came at three to eight of every eight updates, with quiet
// updates between, and its columns held a change for up to three updates
// before taking it back).
constexpr int FlipWindow = 8;
constexpr int FlipsInWindow = 3;

// Whether the surface is held against the levels the flow's pressure asks
// for (pressureTestOf).
enum class PressureTest { None, Levels };

struct SurfaceWatch {
    bool active = false;
    double tolerance = LargestTolerance;
    PressureTest pressureTest = PressureTest::None;
    std::vector<double> before;  // levels of the grid points before the update
    bool onConvergedFlow = false;
    // Moves of the updates of the current run, the last three.
    int updates = 0;
    double moves[3] = {0, 0, 0};  // [0] the last
    int iterations[3] = {0, 0, 0};
    bool lastOnConvergedFlow = false;
    bool anyOnConvergedFlow = false;  // some update of the run was made on a converged flow
    // Before the last update made on a converged flow: how far the surface
    // stood from the levels that flow's pressure asked for (-1: not known).
    PressureLevelGap gapBefore;
    int movedMost[2] = {-1, -1};  // the grid point the last update moved most
    // The signed level change of every grid point at the last three updates,
    // [0] the last (0 for a dry point; empty when not known).
    std::vector<double> changes[3];
    std::uint64_t afterLast = 0;  // the case right after the last update
    bool waitSaid = false;        // the wait for the next update is in the log
    // Lines that would come at every update, said once and then counted: the
    // wait for the next update with its reason (a pressure-rule limit that
    // holds the surface gave the same 600 characters at every one of 128
    // updates), and an update's move that is the one said last (0.000000 m
    // under that limit).
    int waitKey = -1;             // the reason said last (Judgement::Reason, with the limit that holds)
    int waitKeyAt = 0;            // the iteration it was said at
    int waitRepeats = 0, waitLastAt = 0;
    char moveSaid[32] = "";
    int moveRepeats = 0, moveLastAt = 0;
    SurfaceSchedule schedule = SurfaceSchedule::MainLoop;
    long long inVainAt = 0;       // the iteration whose converged flow waits for an update past the run; 0: none
    // The layers of the grid columns as the rebuilds leave them (layerFlips).
    std::vector<int> layersBefore;   // per column, before the update
    std::vector<int> lastChange;     // per column: +1 gained, -1 lost a layer at its last change, 0 none
    std::vector<int> lastChangeAt;   // the update (1, 2, ...) of that change
    std::vector<int> lastFlipAt;     // per column: the last update that took back its change
    // The last FlipWindow updates, [0] the last: the cells of the grid after
    // each, its iteration, and whether a column took back its change.
    int cells[FlipWindow] = {};
    int at[FlipWindow] = {};
    bool flipped[FlipWindow] = {};
};
SurfaceWatch Watch;

// The surface as verified: the case state when the verdict let it converge.
struct VerifiedSurface {
    bool ok = false;
    std::uint64_t fingerprint = 0;
};
VerifiedSurface Verified;

bool Held = false;

// FNV-1a over the bytes of the values hashed.
struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (std::size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

void hashSets(Hash& h, const DataSetValues* sets, int last) {
    for (int n = 0; n <= last; ++n) {
        h.bytes(sets[n].i, sizeof sets[n].i);
        h.bytes(sets[n].r, sizeof sets[n].r);
        h.bytes(sets[n].c, sizeof sets[n].c);
    }
}

void hashPlan(Hash& h, double** table) {
    if (!table || ni < 0 || nj < 0) return;
    for (int i = 0; i <= ni + 1; ++i) h.bytes(table[i], sizeof(double) * (nj + 2));
}

// What the steady flow and its surface follow from: the data sets (not the P
// data sets: output and display), the grid's levels and plan positions (the
// grid editor moves points in plan), the cell counts and the discharge
// groups as the editor and the time series leave them.
std::uint64_t caseFingerprint() {
    Hash h;
    hashSets(h, Params.F, MaxFNumber);
    hashSets(h, Params.G, MaxGNumber);
    hashSets(h, Params.K, MaxKNumber);
    hashSets(h, Params.W, MaxWNumber);
    h.value(NoCells);
    h.value(NoSurfaces);
    h.value(NoPoints);
    if (zval && ni >= 0 && nj >= 0 && nk >= 0)
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) h.bytes(zval[i][j], sizeof(double) * (nk + 2));
    hashPlan(h, Xgrid);
    hashPlan(h, Ygrid);
    if (DischargeGroups) {
        for (int g = 1; g < NoDischargeGroups; ++g) {
            const DischargeGroup& d = DischargeGroups[g];
            h.value(d.inflow);
            h.value(d.zerogradient);
            h.value(d.auxflag);
            h.value(d.firstlevel);
            h.value(d.lastlevel);
            h.value(d.surfno);
            h.value(d.nosides);
            h.value(d.discharge);
            h.value(d.auxvalue);  // not kinflow, epsinflow: the run makes them from the grid's areas
            const int sides = std::clamp(d.nosides, 0, MaxGroupSidePoints);
            h.bytes(d.sidex, sizeof(double) * sides);
            h.bytes(d.sidey, sizeof(double) * sides);
            h.bytes(d.surflist, sizeof(int) * std::clamp(d.surfno, 0, MaxGroupFaces));
        }
    }
    h.bytes(GroupDischarge, sizeof GroupDischarge);
    return h.h;
}

bool columnWet(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1 && zval[i][j][0] > 0; }

// A grid point carries the surface when one of its four columns holds cells.
bool wetPoint(int i, int j) {
    return columnWet(i, j) || columnWet(i, j + 1) || columnWet(i + 1, j + 1) || columnWet(i + 1, j);
}

bool levelsKnown() { return zval && ni >= 0 && nj >= 0 && nk >= 1; }

void keepLevels(std::vector<double>& levels) {
    levels.clear();
    if (!levelsKnown()) return;
    levels.reserve(static_cast<std::size_t>(ni + 2) * (nj + 2));
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) levels.push_back(zval[i][j][nk]);
}

// The largest level change of a wet grid point since `levels` were kept,
// and the point.
struct Move {
    double move = 0;
    int i = -1, j = -1;
};
Move largestMove(const std::vector<double>& levels) {
    Move m;
    if (!levelsKnown() || levels.size() != static_cast<std::size_t>(ni + 2) * (nj + 2)) return m;
    std::size_t p = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j, ++p) {
            const double d = std::fabs(zval[i][j][nk] - levels[p]);
            if (wetPoint(i, j) && d > m.move) m = {d, i, j};
        }
    return m;
}

// The signed level change of every wet grid point since `levels` were kept.
void levelChanges(const std::vector<double>& levels, std::vector<double>& changes) {
    changes.clear();
    if (!levelsKnown() || levels.size() != static_cast<std::size_t>(ni + 2) * (nj + 2)) return;
    changes.resize(levels.size(), 0.0);
    std::size_t p = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j, ++p)
            if (wetPoint(i, j)) changes[p] = zval[i][j][nk] - levels[p];
}

double meanDepth() {
    if (!levelsKnown()) return 0;
    double sum = 0;
    int n = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j)
            if (wetPoint(i, j) && zval[i][j][nk] > zval[i][j][1]) {
                sum += zval[i][j][nk] - zval[i][j][1];
                ++n;
            }
    return n > 0 ? sum / n : 0;
}

// The cell layers of every grid column (0 for a dry column).
void columnLayers(std::vector<int>& layers) {
    layers.assign(levelsKnown() ? static_cast<std::size_t>(ni + 2) * (nj + 2) : 0, 0);
    if (layers.empty() || !Ccellt) return;
    std::size_t p = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j, ++p) {
            int n = 0;
            for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells && n <= NoCells; c = Ccellt[c]) ++n;
            layers[p] = n;
        }
}

// The largest water depth of the wet grid points.
double largestDepth() {
    if (!levelsKnown()) return 0;
    double depth = 0;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j)
            if (wetPoint(i, j)) depth = std::max(depth, zval[i][j][nk] - zval[i][j][1]);
    return depth;
}

// The vertical grids that count their layers from MaxDepth, the largest water
// depth the run's grids have had (F 209 fixes it).
bool layersFromMaxDepth() {
    if (Fint(488) > 0) return true;
    if (Fint(137) > 0) return false;
    const int f64 = Fint(64);
    return f64 == 2 || f64 == 32 || f64 == 8 || f64 == 11 || f64 == 13 || f64 == 38 || f64 > 99;
}

// After a rebuild: the columns whose layer count changed back, the way it
// changed at an earlier update. A surface whose columns lie at a layer
// boundary gains a layer at one rebuild, which moves the flow and the
// surface back, and loses it at the next: the flow starts again at every
// update and the run cannot settle (a 500 m reach from a flat start, between
// 4,570 and 4,610 cells for thousands of iterations). True when a column
// took its change back.
bool noteLayerChanges(const std::vector<int>& before, const std::vector<int>& after, int update) {
    const std::size_t n = after.size();
    if (before.size() != n) return false;
    if (Watch.lastChange.size() != n) {
        Watch.lastChange.assign(n, 0);
        Watch.lastChangeAt.assign(n, 0);
        Watch.lastFlipAt.assign(n, 0);
    }
    bool flipped = false;
    for (std::size_t p = 0; p < n; ++p) {
        if (after[p] == before[p]) continue;
        const int change = after[p] > before[p] ? 1 : -1;
        if (Watch.lastChange[p] == -change && update - Watch.lastChangeAt[p] < FlipWindow) {
            Watch.lastFlipAt[p] = update;
            flipped = true;
        }
        Watch.lastChange[p] = change;
        Watch.lastChangeAt[p] = update;
    }
    return flipped;
}

bool layersFlip() {
    int flips = 0;
    for (int k = 0; k < FlipWindow && k < Watch.updates; ++k) flips += Watch.flipped[k] ? 1 : 0;
    return flips >= FlipsInWindow;
}

// What the layers of a flipping grid are counted from, and the remedy.
int describeLayerFlip(char* text, std::size_t size) {
    // The columns that took back a change within the window, and the first
    // update of the window that did.
    const int oldest = Watch.updates - FlipWindow + 1;
    int columns = 0, first[2] = {ni + 2, nj + 2}, last[2] = {-1, -1};
    std::size_t p = 0;
    if (Watch.lastFlipAt.size() == static_cast<std::size_t>(ni + 2) * (nj + 2))
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j, ++p)
                if (Watch.lastFlipAt[p] > 0 && Watch.lastFlipAt[p] >= oldest) {
                    ++columns;
                    first[0] = std::min(first[0], i), first[1] = std::min(first[1], j);
                    last[0] = std::max(last[0], i), last[1] = std::max(last[1], j);
                }
    const int shown = std::min(Watch.updates, FlipWindow);
    int flips = 0, since = 0;
    for (int k = shown - 1; k >= 0; --k)
        if (Watch.flipped[k]) {
            if (flips++ == 0) since = Watch.at[k];
        }
    char counts[160] = "";
    int n = 0;
    for (int k = shown - 1; k >= 0 && n >= 0 && static_cast<std::size_t>(n) < sizeof counts; --k)
        n += std::snprintf(counts + n, sizeof counts - n, "%s%d", k == shown - 1 ? "" : ", ", Watch.cells[k]);
    int m = std::snprintf(text, size,
                          "the layer count of the grid changes back and forth with the updates of the water surface: "
                          "at %d of the last %d updates (from iteration %d) columns gained a layer at one rebuild and "
                          "lost it at the next, or the other way, %d columns in all (i %d to %d, j %d to %d; the grids "
                          "of those updates: %s cells), and the flow starts again after each",
                          flips, shown, since, columns, first[0], last[0], first[1], last[1], counts);
    if (m < 0 || static_cast<std::size_t>(m) >= size) return m;
    const double depth = largestDepth();
    int k = 0;
    if (!layersFromMaxDepth())
        k = std::snprintf(text + m, size - m,
                          ". Those columns' depth lies at a boundary between two layer counts of the vertical grid "
                          "(F 64 %d)",
                          Fint(64));
    else if (Freal(209) > 0 && std::fabs(Freal(209) - depth) > 0.005 * depth)
        k = std::snprintf(text + m, size - m,
                          ". The layers are counted from F 209 %g, not from the surface's own largest depth, %.4f m: "
                          "F 209 %.3f counts them from that depth",
                          Freal(209), depth, depth);
    else if (Freal(209) > 0)
        // Counted from the surface's own depth, the layers follow no history:
        // the surface itself swings those columns across a boundary (a 500 m
        // reach on 25 x 3 columns, 20 m long, flipped so under any F 209).
        k = std::snprintf(text + m, size - m,
                          ". The layers are counted from F 209 %g, the surface's own largest depth (%.4f m): the "
                          "surface itself moves those columns across a boundary between two layer counts at its "
                          "updates (the last moved it by %.6f m), which no F 209 keeps them from",
                          Freal(209), depth, Watch.moves[0]);
    else
        k = std::snprintf(text + m, size - m,
                          ". The layers are counted from %.4f m, the largest water depth the run's grids have had "
                          "(the start and the first updates count), not from the surface's own largest depth, %.4f "
                          "m: F 209 %.3f counts them from that depth at every rebuild",
                          MaxDepth, depth, depth);
    return k < 0 ? k : m + k;
}

std::string methodName() {
    const int f36 = Fint(36);
    std::string name = f36 == 0 ? "F 36 0 with G 6" : "F 36 " + std::to_string(f36);
    if (Fint(323) == 1 || Fint(323) == 2) name += " with F 323 " + std::to_string(Fint(323));
    return name;
}

// The methods held to the levels the converged flow's pressure asks for,
// anchored at the reference column: the pressure rule (F 36 0, 2, through
// the surface update or the block solver of F 323 1) moves each grid point
// towards that level, and the level equations (F 36 4, 7, 8, 9, 10, 21) weigh
// the same pressure differences, so a settled surface of theirs lies at
// those levels. The uniform shift (F 36 3) and the backwater profile
// (F 36 30) hold the reference and shape the surface by other rules: their
// surface is the steady one only where the flow's pressure agrees, so they
// are held to the same levels (a uniform shift left the start surface where
// it was and converged on it, 50 to 150 mm from the settled surface). So is
// the pressure rule under its own limits (the F 132 depth floor, the F 148
// slope band): where a limit holds a grid point short of that level the
// surface is not the one the flow asks for (a flume under F 148 0.001 at
// twice that slope converged on its unmoved start surface, 40 mm below the
// settled one at the inlet), and the run says which limit holds it. Not
// held: the methods that follow other quantities (top-cell heads, level
// changes, depth continuity, F 323 2).
PressureTest pressureTestOf() {
    const int f36 = Fint(36), f323 = Fint(323);
    if (f323 == 2) return PressureTest::None;
    switch (f36) {
    case 0: case 2: case 3: case 4: case 7: case 8: case 9: case 10: case 21: case 30: return PressureTest::Levels;
    default: return PressureTest::None;
    }
}

// The pressure rule (F 36 0, 2) reads its own limits.
bool pressureRuleMethod() {
    const int f36 = Fint(36);
    return f36 == 0 || f36 == 2;
}

// The limits of the pressure rule that are set, as the log names them.
std::string pressureRuleLimits() {
    std::string limits;
    char text[96];
    if (Freal(148) > 0) {
        std::snprintf(text, sizeof text, "F 148 %g (the largest surface slope)", Freal(148));
        limits = text;
    }
    if (Freal(132) > 0.5) {
        std::snprintf(text, sizeof text, "F 132 %g (the depth floor of that Froude number)", Freal(132));
        limits += (limits.empty() ? "" : " and ") + std::string(text);
    }
    return limits;
}

// After the gap of a grid point: which limit of the pressure rule holds it
// there, naming the data set; empty when the method is not the pressure rule
// or sets no limit.
std::string limitClause(const PressureLevelGap& gap) {
    if (!pressureRuleMethod() || gap.gap < 0) return "";
    char text[240];
    switch (gap.heldBy) {
    case PressureRuleLimit::Slope:
        std::snprintf(text, sizeof text,
                      "; F 148 %g, the largest surface slope the pressure rule allows, holds that grid point from "
                      "the level (%.6f m), so the surface settles short of it (raise F 148 or remove it to let the "
                      "surface settle there)",
                      Freal(148), gap.asked);
        return text;
    case PressureRuleLimit::Froude:
        std::snprintf(text, sizeof text,
                      "; F 132 %g, the depth floor of that Froude number, holds that grid point above the level "
                      "(%.6f m), so the surface settles short of it (lower F 132 or remove it to let the surface "
                      "settle there)",
                      Freal(132), gap.asked);
        return text;
    case PressureRuleLimit::None: break;
    }
    const std::string limits = pressureRuleLimits();
    return limits.empty() ? "" : "; the pressure rule's limit " + limits + " does not hold that grid point";
}

// What the gap is: the pressure's whole ask of the grid point from the flow as
// it stands. Moving the surface changes that flow, so the settled surface may
// lie much nearer (a uniform shift 418 mm from the pressure rule's surface
// was asked to move by 1.169 m).
constexpr const char* GapMeaning =
    "the move the pressure of this flow asks of that point, not its distance from the settled surface";

// What keeps the surface from counting as settled, with the figures of the
// line that says so.
struct Judgement {
    enum Reason { Settled, Unconfirmed, NoUpdate, NotOnConvergedFlow, CaseChanged, FewMoves, NotFalling, FarToGo, Gap };
    Reason reason = NoUpdate;
    double ratio = 0;  // of the last moves
    double toGo = 0;   // what they leave to go
    // The grid point judged by its own moves when it, not the largest move,
    // decides (-1: the largest move decides), with its last two moves.
    int point[2] = {-1, -1};
    double pointMoves[2] = {0, 0};  // [0] the last, signed
    PressureLevelGap gap;
};

// Every grid point that moved by OwnMovesShare of the tolerance or more at
// one of the last two updates (and still moves), judged by its own last
// three moves: they must go one way
// and fall, and leave less than the tolerance to go at their own ratio.
// Fills j with the point that decides; returns the reason.
Judgement::Reason judgeOwnMoves(Judgement& j, double noMove) {
    const std::vector<double>& d0 = Watch.changes[0];
    const std::vector<double>& d1 = Watch.changes[1];
    const std::vector<double>& d2 = Watch.changes[2];
    if (d0.empty() || d1.size() != d0.size() || d2.size() != d0.size()) return Judgement::Settled;
    const double least = OwnMovesShare * Watch.tolerance;
    const int columns = nj + 2;
    Judgement::Reason reason = Judgement::Settled;
    double farthest = 0, farthestRatio = 0;
    std::size_t decides = d0.size();
    for (std::size_t p = 0; p < d0.size(); ++p) {
        // A point that moved by the share at the update before still counts
        // while it moves at all: the inlet of a reach can turn back with a
        // small move and then fall slowly by more than the tolerance.
        if (std::fabs(d0[p]) < least && (std::fabs(d1[p]) < least || std::fabs(d0[p]) <= noMove)) continue;
        // Signed ratios: a point that turned back has a negative one.
        const double r1 = d1[p] != 0 ? d0[p] / d1[p] : 1e30;
        const double r2 = std::fabs(d1[p]) > noMove && d2[p] != 0 ? d1[p] / d2[p] : r1;
        const double r = std::max(r1, r2);
        if (std::min(r1, r2) <= 0 || r >= 1) {
            reason = Judgement::NotFalling;
            decides = p;
            break;
        }
        const double toGo = std::fabs(d0[p]) * r / (1 - r);
        if (toGo > farthest) {
            farthest = toGo;
            farthestRatio = r;
            decides = p;
        }
    }
    if (decides == d0.size()) return Judgement::Settled;
    // The line of a settled surface gives what is left at the slowest point
    // when that exceeds the largest move's estimate.
    if (reason == Judgement::Settled && farthest > j.toGo) {
        j.toGo = farthest;
        j.ratio = farthestRatio;
    }
    if (reason == Judgement::Settled && farthest < Watch.tolerance) return Judgement::Settled;
    if (reason == Judgement::Settled) reason = Judgement::FarToGo;
    j.point[0] = static_cast<int>(decides / columns);
    j.point[1] = static_cast<int>(decides % columns);
    j.pointMoves[0] = d0[decides];
    j.pointMoves[1] = d1[decides];
    return reason;
}

Judgement judge() {
    Judgement j;
    const double tolerance = Watch.tolerance;
    if (Watch.updates == 0) return j;
    j.reason = Judgement::NotOnConvergedFlow;
    if (!Watch.lastOnConvergedFlow) return j;

    // The moves: falling, and what they leave to go below the tolerance.
    const double noMove = NoMoveShare * tolerance;
    const double* m = Watch.moves;
    Judgement::Reason moves = Judgement::Settled;
    if (m[0] > noMove) {
        // Two ratios: the first move of a run, often the largest by far,
        // makes a single ratio look small.
        if (Watch.updates < 3) {
            moves = Judgement::FewMoves;
        } else {
            j.ratio = std::max(m[1] > 0 ? m[0] / m[1] : 1e30, m[2] > 0 ? m[1] / m[2] : 1e30);
            if (j.ratio >= 1) {
                moves = Judgement::NotFalling;
            } else {
                j.toGo = m[0] * j.ratio / (1 - j.ratio);
                if (j.toGo >= tolerance) moves = Judgement::FarToGo;
            }
        }
    }
    if (moves == Judgement::Settled && Watch.updates >= 3) moves = judgeOwnMoves(j, noMove);

    // The levels the converged flow's pressure asks for.
    if (Watch.pressureTest != PressureTest::None) {
        j.gap = pressureLevelGap();
        if (j.gap.gap >= tolerance) {
            j.reason = Judgement::Gap;
            return j;
        }
    }
    // Last, as the dearest test: the case as the last update left it.
    j.reason = moves == Judgement::Settled && caseFingerprint() != Watch.afterLast ? Judgement::CaseChanged : moves;
    return j;
}

// The words after "the water surface (method) " of a judgement.
void describe(const Judgement& j, char* text, std::size_t size) {
    const double* m = Watch.moves;
    const int* at = Watch.iterations;
    switch (j.reason) {
    case Judgement::Settled:
        std::snprintf(text, size, "has settled");
        break;
    case Judgement::NoUpdate:
        std::snprintf(text, size, "was not updated in the run");
        break;
    case Judgement::Unconfirmed:
        std::snprintf(text, size,
                      "has settled at its last update (iteration %d, on the converged flow: it moved by %.6f m, "
                      "within the tolerance %.5f m), and the flow had not converged again under it when the run "
                      "ended; give K 1 more iterations",
                      at[0], m[0], Watch.tolerance);
        break;
    case Judgement::NotOnConvergedFlow:
        std::snprintf(text, size,
                      "was not updated after the flow converged; give K 1 more iterations, so that an update finds "
                      "the flow converged");
        break;
    case Judgement::CaseChanged:
        std::snprintf(text, size, "was updated before the case changed");
        break;
    case Judgement::FewMoves:
        std::snprintf(text, size,
                      "moved by %.6f m at its last update (iteration %d), one of %d in the run; three show whether "
                      "the moves fall",
                      m[0], at[0], Watch.updates);
        break;
    case Judgement::NotFalling:
        if (j.point[0] >= 0) {
            std::snprintf(text, size,
                          "does not settle at grid point (%d, %d): its last updates moved it by %+.6f m, then "
                          "%+.6f m (iteration %d); the largest move was %.6f m",
                          j.point[0], j.point[1], j.pointMoves[1], j.pointMoves[0], at[0], m[0]);
            break;
        }
        std::snprintf(text, size,
                      "does not settle: its last updates moved it by %.6f m (iteration %d), then %.6f m "
                      "(iteration %d)",
                      m[1], at[1], m[0], at[0]);
        break;
    case Judgement::FarToGo:
        if (j.point[0] >= 0) {
            std::snprintf(text, size,
                          "moved grid point (%d, %d) by %.6f m at its last update (iteration %d), which leaves it "
                          "about %.6f m to go at the ratio %.3f of its own last moves, more than %.5f m",
                          j.point[0], j.point[1], std::fabs(j.pointMoves[0]), at[0], j.toGo, j.ratio,
                          Watch.tolerance);
            break;
        }
        std::snprintf(text, size,
                      "moved by %.6f m at its last update (iteration %d), which leaves about %.6f m to go at the "
                      "ratio %.3f of its last moves, more than %.5f m",
                      m[0], at[0], j.toGo, j.ratio, Watch.tolerance);
        break;
    case Judgement::Gap:
        std::snprintf(text, size,
                      "stands %.6f m from the level the flow's pressure asks for at grid point (%d, %d), more "
                      "than %.5f m; its last update (iteration %d) moved it by %.6f m%s; that gap is %s",
                      j.gap.gap, j.gap.i, j.gap.j, Watch.tolerance, at[0], m[0], limitClause(j.gap).c_str(),
                      GapMeaning);
        break;
    }
}

}  // namespace

bool surfaceMovesDuringRun(SurfaceSchedule schedule) {
    const int f36 = Fint(36);
    const bool k2 = Kint(2, 2) == 1;
    const bool fast = schedule == SurfaceSchedule::FastDriver;
    if (f36 == 0) return k2 && Gint(6, 1) > 0 && Kint(1, 2) != 0;
    if (f36 == 1 || (f36 >= 11 && f36 <= 19)) return !fast && k2 && Fint(236, 1) <= 1;
    if (f36 == 50) return !fast && Fint(105) != 0;
    if (scheduledSurfaceMethod(f36)) {
        if (fast) return k2;
        if (schedule == SurfaceSchedule::MainLoop && (Fint(432) != 0 || SlideMode != 0)) return false;
        return k2 && Fint(105) != 0;
    }
    return false;
}

double surfaceTolerance() {
    double tolerance = LargestTolerance;
    const double depth = meanDepth();
    if (depth > 0) tolerance = std::min(tolerance, DepthShare * depth);
    return tolerance;
}

void startSurfaceWatch(SurfaceSchedule schedule) {
    Watch.active = true;
    Watch.tolerance = surfaceTolerance();
    Watch.pressureTest = pressureTestOf();
    Watch.updates = 0;
    Watch.lastOnConvergedFlow = false;
    Watch.anyOnConvergedFlow = false;
    Watch.waitSaid = false;
    Watch.schedule = schedule;
    Watch.inVainAt = 0;
    for (std::vector<double>& c : Watch.changes) c.clear();
    Watch.waitKey = -1;
    Watch.waitKeyAt = Watch.waitRepeats = Watch.waitLastAt = 0;
    Watch.moveSaid[0] = '\0';
    Watch.moveRepeats = Watch.moveLastAt = 0;
    Watch.lastChange.clear();
    Watch.lastChangeAt.clear();
    Watch.lastFlipAt.clear();
    std::fill(std::begin(Watch.flipped), std::end(Watch.flipped), false);
    const char* pressure = Watch.pressureTest == PressureTest::Levels
                               ? ", and every wet grid point lies within that of the level the flow's pressure asks for"
                               : "";
    logPrintf("Surface tolerance %.5f m (%s): the run converges only when the updates of the water surface, the "
              "last made on the converged flow, are falling and leave every wet grid point less than that from "
              "where they are going (the last move times r / (1 - r), r the larger ratio of the last three "
              "moves, of the largest and of every grid point that moved by a twentieth of the tolerance at one of "
              "its last two)%s\n",
              Watch.tolerance, methodName().c_str(), pressure);
}

void endSurfaceWatch() { Watch.active = false; }

void beginSurfaceUpdate(double flowResidual) {
    if (!Watch.active) return;
    Watch.onConvergedFlow = !std::isnan(flowResidual) && flowResidual < ConvergedResidual;
    Watch.gapBefore = Watch.onConvergedFlow ? pressureLevelGap() : PressureLevelGap{};
    keepLevels(Watch.before);
    columnLayers(Watch.layersBefore);
}

void endSurfaceUpdate() {
    if (!Watch.active) return;
    const Move largest = largestMove(Watch.before);
    const double move = largest.move;
    Watch.movedMost[0] = largest.i;
    Watch.movedMost[1] = largest.j;
    for (int k = 2; k > 0; --k) {
        Watch.moves[k] = Watch.moves[k - 1];
        Watch.iterations[k] = Watch.iterations[k - 1];
    }
    Watch.moves[0] = move;
    Watch.iterations[0] = Iter.load();
    std::swap(Watch.changes[2], Watch.changes[1]);
    std::swap(Watch.changes[1], Watch.changes[0]);
    levelChanges(Watch.before, Watch.changes[0]);
    ++Watch.updates;
    for (int k = FlipWindow - 1; k > 0; --k) {
        Watch.cells[k] = Watch.cells[k - 1];
        Watch.at[k] = Watch.at[k - 1];
        Watch.flipped[k] = Watch.flipped[k - 1];
    }
    Watch.cells[0] = NoCells;
    Watch.at[0] = Watch.iterations[0];
    {
        std::vector<int> after;
        columnLayers(after);
        Watch.flipped[0] = noteLayerChanges(Watch.layersBefore, after, Watch.updates);
    }
    Watch.lastOnConvergedFlow = Watch.onConvergedFlow;
    Watch.anyOnConvergedFlow = Watch.anyOnConvergedFlow || Watch.onConvergedFlow;
    Watch.afterLast = caseFingerprint();
    Watch.waitSaid = false;
    Watch.inVainAt = 0;
    Verified.ok = false;
    if (Watch.onConvergedFlow && QuietIteration == 0) {
        char moved[32];
        std::snprintf(moved, sizeof moved, "%.6f", move);
        if (std::strcmp(moved, Watch.moveSaid) == 0) {
            ++Watch.moveRepeats;
            Watch.moveLastAt = Watch.iterations[0];
        } else {
            logRepeatedSurfaceLines();  // the count of the move said before
            std::memcpy(Watch.moveSaid, moved, sizeof moved);
            logPrintf("Surface update at iteration %d on the converged flow: moved by %s m (tolerance %.5f m)\n",
                      Watch.iterations[0], moved, Watch.tolerance);
        }
    }
}

void logRepeatedSurfaceLines() {
    if (!Watch.active || (Watch.waitRepeats == 0 && Watch.moveRepeats == 0)) return;
    char text[480];
    int n = 0;
    if (Watch.waitRepeats > 0)
        n = std::snprintf(text, sizeof text,
                          "The flow converged and waited for the next update of the water surface, for the reason "
                          "said at iteration %d, %d more times, the last at iteration %d",
                          Watch.waitKeyAt, Watch.waitRepeats, Watch.waitLastAt);
    if (Watch.moveRepeats > 0 && n >= 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - n,
                      "%s%d more updates on the converged flow moved the surface by %s m again, the last at "
                      "iteration %d",
                      n > 0 ? "; " : "", Watch.moveRepeats, Watch.moveSaid, Watch.moveLastAt);
    if (n == 0 && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    logPrintf("%s (said once above, then counted)\n", text);
    Watch.waitRepeats = Watch.moveRepeats = 0;
}

namespace {

// The interval of the scheduled surface updates: K 1 (2nd) for the pressure
// rule, F 105 for the other scheduled methods.
int updateInterval() { return Fint(36) == 0 ? Kint(1, 2) : Fint(105); }

// The iteration of the next update on the schedule, this one included (the
// drivers update after the convergence test), when it lies past the run's
// last iteration (K 1 1st); 0 when one may still come.
long long updatePastTheRun(int it) {
    // F 152 counts its outer iterations apart from Iter.
    if (it <= 0 || Fint(152) > 0) return 0;
    const int f36 = Fint(36);
    // The top-cell levels move at every outer iteration, and so do the
    // scheduled methods under the fast driver.
    if (f36 == 1 || (f36 >= 11 && f36 <= 19) || (Watch.schedule == SurfaceSchedule::FastDriver && f36 != 0)) return 0;
    const long long interval = std::llabs(static_cast<long long>(updateInterval()));
    if (interval == 0) return 0;
    const long long next = (it + interval - 1) / interval * interval;
    return next > Kint(1, 1) ? next : 0;
}

}  // namespace

bool surfaceAllowsConvergence(LogScope& log) {
    if (!Watch.active) return true;
    if (Verified.ok && caseFingerprint() == Verified.fingerprint && !Held) return true;
    Verified.ok = false;
    const Judgement j = Held ? Judgement{} : judge();
    if (j.reason == Judgement::Settled) {
        Verified.ok = true;
        Verified.fingerprint = caseFingerprint();
        logRepeatedSurfaceLines();
        log.printf("Surface settled at iteration %d: the last update (iteration %d) moved it by %.6f m, leaving about "
                   "%.6f m to go",
                   Iter.load(), Watch.iterations[0], Watch.moves[0], j.toGo);
        if (j.gap.gap >= 0) log.printf("; the level the flow's pressure asks for within %.6f m", j.gap.gap);
        log.printf(" (tolerance %.5f m)\n", Watch.tolerance);
        return true;
    }
    const int it = Iter.load();
    if (const long long next = updatePastTheRun(it)) {
        // Nothing the run can still do moves the surface: the driver ends it
        // after this iteration (surfaceWaitsInVain).
        if (Watch.inVainAt != it)
            log.printf("Flow converged at iteration %d, but the next update of the water surface (every %lld "
                       "iterations, %s) would come at iteration %lld, after the last of the run (K 1 %d): the run "
                       "ends here\n",
                       it, std::llabs(static_cast<long long>(updateInterval())),
                       Fint(36) == 0 ? "K 1 (2nd)" : "F 105", next, Kint(1, 1));
        Watch.inVainAt = it;
        return false;
    }
    if (!Watch.waitSaid) {
        Watch.waitSaid = true;
        const int key = static_cast<int>(j.reason) * 4 + static_cast<int>(j.gap.heldBy);
        if (key == Watch.waitKey) {
            ++Watch.waitRepeats;
            Watch.waitLastAt = it;
            return false;
        }
        logRepeatedSurfaceLines();  // the count of the cause said before
        Watch.waitKey = key;
        Watch.waitKeyAt = it;
        log.printf("Flow converged at iteration %d: the run goes on to the next update of the water surface\n", it);
        if (j.reason != Judgement::NoUpdate && j.reason != Judgement::NotOnConvergedFlow) {
            char text[1024];
            describe(j, text, sizeof text);
            log.printf("The water surface (%s) %s\n", methodName().c_str(), text);
        }
    }
    return false;
}

bool surfaceWaitsInVain() { return Watch.active && Watch.inVainAt != 0 && Watch.inVainAt == Iter.load(); }

namespace {

// Where the surface stands against the level the pressure of the flow as it
// ended asks for (computed once, at the end of the run): "stands G m from
// ..." with the grid point, what the figure is and the pressure rule's limit
// that holds the point; empty for the methods the verdict does not hold to
// that level, or when it is not known.
void pressureGapText(char* text, std::size_t size) {
    text[0] = '\0';
    if (Watch.pressureTest == PressureTest::None) return;
    const PressureLevelGap g = pressureLevelGap();
    if (g.gap < 0) return;
    std::snprintf(text, size,
                  "stands %.6f m from the level the pressure of the flow as it ended asks for at grid point (%d, %d) "
                  "(%s)%s",
                  g.gap, g.i, g.j, GapMeaning, limitClause(g).c_str());
}

// The dry grid columns (a block's columns without a cell) among the four
// around grid point (i, j); columns outside every block (beyond the banks of
// the grid) are not counted.
int dryColumnsAround(int i, int j) {
    if (!zval || i < 0 || j < 0 || i + 1 > ni + 1 || j + 1 > nj + 1) return 0;
    int dry = 0;
    for (int ci = i; ci <= i + 1; ++ci)
        for (int cj = j; cj <= j + 1; ++cj) {
            bool inBlock = false;
            for (int b = 1; b <= NoBlocks && !inBlock; ++b) {
                const BlockRecord& r = BlockTable[b];
                inBlock = r.kind == 0 && ci >= r.istart && ci <= r.iend && cj >= r.jstart && cj <= r.jend;
            }
            if (inBlock && static_cast<int>(zval[ci][cj][0]) == 0) ++dry;
        }
    return dry;
}

// The data set that sets the interval of the surface updates; none for the
// top-cell levels, which move the surface at every outer iteration.
const char* intervalSetting() {
    const int f36 = Fint(36);
    if (f36 == 0) return "K 1 (2nd)";
    if (f36 == 1 || (f36 >= 11 && f36 <= 19)) return nullptr;
    return "F 105";
}

// The flow did not converge, but the surface was updated on a regular
// interval up to the end of the run, its last moves within the tolerance,
// and no update found the flow converged: the flow is given too few
// iterations between two updates to settle (each update rebuilds the grid
// under the moved surface and starts the flow's residuals again). The line
// names the interval, not the residual of the equation that was slowest to
// settle (a 600 m reach with K 1 20000 10 ended naming epsilon while its
// surface moved by 0.005 mm per update; with K 1 20000 100 it converges).
bool intervalLine(int iterations, double residual, int equation, char* text, std::size_t size) {
    const char* setting = intervalSetting();
    const int* at = Watch.iterations;
    const double* m = Watch.moves;
    if (!setting || Watch.updates < 3 || Watch.anyOnConvergedFlow || !(residual < 1)) return false;
    const int interval = at[0] - at[1];
    if (interval <= 0 || at[1] - at[2] != interval || iterations - at[0] > interval) return false;
    if (!(m[0] < Watch.tolerance)) return false;
    // A small move is no settled surface: where the surface stands against
    // the level the flow asks for (a level equation under F 323 1 moved it by
    // less than the tolerance 88 mm from the pressure rule's surface).
    char gap[640] = "";
    pressureGapText(gap, sizeof gap);
    std::snprintf(text, size,
                  "Solution not converged after %d iterations: the water surface (%s) was updated every %d iterations "
                  "(%s) to the end, and the flow did not converge between two updates (largest residual %e for "
                  "equation %d) while the last update (iteration %d) moved the surface by %.6f m, less than the "
                  "tolerance %.5f m%s%s. A longer interval gives the flow the iterations to converge",
                  iterations, methodName().c_str(), interval, setting, residual, equation, at[0], m[0],
                  Watch.tolerance, gap[0] ? "; it " : "", gap);
    return true;
}

bool topCellMethod() {
    const int f36 = Fint(36);
    return f36 == 1 || (f36 >= 11 && f36 <= 19);
}

// The largest distance between the surface over a wet column and the level
// its top cell's pressure asks for (the head of the top cell against its
// half height, what F 36 1 moves the column by a share of), and the grid
// column where it lies.
struct TopCellGap {
    double gap = -1;
    int i = 0, j = 0;
};
TopCellGap topCellGap() {
    TopCellGap g;
    if (!Cpres || !Ckdist || !Ccellt || !Ccellb) return g;
    for (int c = 1; c <= NoCells; ++c) {
        if (Ccellt[c] != 0 || Ccellb[c] <= 0) continue;
        const double d = std::fabs(Cpres[c] / 9810.0 - Ckdist[c]);
        if (!(d > g.gap)) continue;
        g.gap = d;
        int lowest = c;
        for (int steps = 0; Ccellb[lowest] > 0 && steps < NoCells; ++steps) lowest = Ccellb[lowest];
        const int b = Cbedcell ? Cbedcell[lowest] : 0;
        g.i = b > 0 && b <= NoBedCells && Bkooi ? Bkooi[b] : 0;
        g.j = b > 0 && b <= NoBedCells && Bkooj ? Bkooj[b] : 0;
    }
    return g;
}

// A top-cell method moves the surface at every outer iteration by the heads
// of the top cells; when the flow did not converge under it, the line gives
// the surface's last move and how far the top cells' pressure still asks it
// to go, and what gives a steady run its surface.
bool topCellLine(int iterations, double residual, int equation, char* text, std::size_t size) {
    if (!topCellMethod() || Watch.updates == 0 || residual < ConvergedResidual) return false;
    const TopCellGap g = topCellGap();
    if (g.gap < 0) return false;
    int n = std::snprintf(text, size,
                          "Solution not converged after %d iterations: the flow did not converge (largest residual %e "
                          "for equation %d) under the water surface (%s), whose last update (iteration %d) moved it by "
                          "%.6f m and which ",
                          iterations, residual, equation, methodName().c_str(), Watch.iterations[0], Watch.moves[0]);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return true;
    // Within the tolerance the method sees nothing left to move: the top
    // cells' heads no longer show where the flow needs its surface.
    const int m = g.gap >= Watch.tolerance
                      ? std::snprintf(text + n, size - n,
                                      "stands %.6f m from the level the top cells' pressure asks for at grid point "
                                      "(%d, %d), more than %.5f m",
                                      g.gap, g.i, g.j, Watch.tolerance)
                      : std::snprintf(text + n, size - n,
                                      "stands within %.6f m of the level the top cells' pressure asks for, so the "
                                      "method moves it no further while the flow does not converge under it",
                                      g.gap);
    if (m < 0 || static_cast<std::size_t>(n + m) >= size) return true;
    std::snprintf(text + n + m, size - n - m,
                  ". In a steady run use F 36 0 with G 6 or F 36 2; F 36 1 follows the flow with F 357 -1, F 179 0 0, "
                  "F 234 1 and the downstream level of a transient run (F 17)");
    return true;
}

}  // namespace

bool surfaceNotSettledLine(int iterations, double residual, int equation, char* text, std::size_t size) {
    if (!Watch.active || std::isnan(residual)) return false;
    if (residual >= ConvergedResidual) {
        // The flow starts again after each rebuild: the flip is what holds it.
        if (layersFlip()) {
            const int n = std::snprintf(text, size, "Solution not converged after %d iterations (largest residual %e "
                                                    "for equation %d): ",
                                        iterations, residual, equation);
            if (n >= 0 && static_cast<std::size_t>(n) < size) describeLayerFlip(text + n, size - n);
            return true;
        }
        return intervalLine(iterations, residual, equation, text, size) ||
               topCellLine(iterations, residual, equation, text, size);
    }
    int n = std::snprintf(text, size,
                          "Solution not converged after %d iterations: the flow converged (largest residual %e), "
                          "but the water surface (%s) ",
                          iterations, residual, methodName().c_str());
    if (n < 0 || static_cast<std::size_t>(n) >= size) return true;
    Judgement j = judge();
    // Settled by now but not asked since (the limit came first, often at
    // the very iteration of an update): the flow did not converge again
    // under the surface that update left.
    if (j.reason == Judgement::Settled) j.reason = Judgement::Unconfirmed;
    describe(j, text + n, size - n);
    // Moves that still fall, or too few to tell, ask for more iterations:
    // at the moves' ratio, how many.
    if (j.reason == Judgement::FarToGo || j.reason == Judgement::FewMoves) {
        n = static_cast<int>(std::strlen(text));
        if (static_cast<std::size_t>(n) + 1 >= size) return true;
        const int interval = updateInterval();
        if (j.reason == Judgement::FarToGo && j.ratio > 0 && j.ratio < 1 && j.toGo > 0 && interval > 0) {
            const double updates = std::ceil(std::log(Watch.tolerance / j.toGo) / std::log(j.ratio));
            std::snprintf(text + n, size - n,
                          "; at that ratio the moves leave less than that after about %.0f more updates (%.0f "
                          "iterations): give K 1 more iterations",
                          updates, updates * interval);
        } else {
            std::snprintf(text + n, size - n, "; give K 1 more iterations");
        }
    }
    // A limit of the pressure rule that holds the surface also makes it swing
    // across layer boundaries: the limit is the cause named. Otherwise a flip
    // is said too.
    const bool limitHolds = j.reason == Judgement::Gap && j.gap.heldBy != PressureRuleLimit::None && pressureRuleMethod();
    if (!layersFlip() || limitHolds) return true;
    n = static_cast<int>(std::strlen(text));
    if (static_cast<std::size_t>(n) + 16 >= size) return true;
    n += std::snprintf(text + n, size - n, ". Besides, ");
    describeLayerFlip(text + n, size - n);
    return true;
}

bool lastSurfaceMove(SurfaceMove& move) {
    if (!Watch.active || Watch.updates == 0) return false;
    move.iteration = Watch.iterations[0];
    move.move = Watch.moves[0];
    move.tolerance = Watch.tolerance;
    move.i = Watch.movedMost[0];
    move.j = Watch.movedMost[1];
    return true;
}

bool surfaceGapLine(char* text, std::size_t size) {
    if (!Watch.active || size == 0) return false;
    // No update in the run: its updates wait for the flow below a limit.
    if (Watch.updates == 0) {
        const int f36 = Fint(36);
        const int interval = f36 == 0 ? Kint(1, 2) : Fint(105);
        if (f36 == 1 || (f36 >= 11 && f36 <= 19) || f36 == 50 || interval <= 0) return false;
        if (Iter.load() < interval) {
            std::snprintf(text, size,
                          "The water surface (%s) was not updated in the run: it ended at iteration %d, before the "
                          "first update (every %d iterations, %s); give K 1 more iterations",
                          methodName().c_str(), Iter.load(), interval, f36 == 0 ? "K 1 (2nd)" : "F 105");
            return true;
        }
        char limit[64];
        if (f36 == 0) std::snprintf(limit, sizeof limit, "G 6 fifth value %g", Greal(6, 5));
        else if (Freal(224) < 0) std::snprintf(limit, sizeof limit, "0.001 for the pressure correction (F 224 %g)", Freal(224));
        else std::snprintf(limit, sizeof limit, "F 224 %g", Freal(224));
        std::snprintf(text, size,
                      "The water surface (%s) was not updated in the run: each update (every %d iterations) waits "
                      "for the flow's largest residual below %s, and the flow never got there; the flow must "
                      "converge that far before the surface can move",
                      methodName().c_str(), interval, limit);
        return true;
    }
    char gap[640];
    pressureGapText(gap, sizeof gap);
    if (!gap[0]) return false;
    int n = std::snprintf(text, size, "The water surface (%s) %s", methodName().c_str(), gap);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return true;
    // A grid point at the edge of a dry area (an island, a bank) takes its
    // level from the wet columns beside it: said, so that the point is not
    // looked for in the water.
    const PressureLevelGap g = pressureLevelGap();
    if (dryColumnsAround(g.i, g.j) > 0) {
        const int m = std::snprintf(text + n, size - n,
                                    "; grid point (%d, %d) lies on the edge of a dry area (an island or a bank above "
                                    "the water), where the wake of the flow past it is slowest to settle",
                                    g.i, g.j);
        if (m < 0 || static_cast<std::size_t>(n + m) >= size) return true;
        n += m;
    }
    // What to change, from the last two updates made on the converged flow:
    // moves that fall ask for iterations, moves that do not for another flow.
    if (Watch.updates >= 2 && Watch.anyOnConvergedFlow) {
        const double* m = Watch.moves;
        if (m[0] < m[1])
            std::snprintf(text + n, size - n,
                          ". Its last updates moved it by %.6f m (iteration %d), then %.6f m (iteration %d): the "
                          "surface is still settling; give K 1 more iterations",
                          m[1], Watch.iterations[1], m[0], Watch.iterations[0]);
        else
            std::snprintf(text + n, size - n,
                          ". Its last updates moved it by %.6f m (iteration %d), then %.6f m (iteration %d): the moves "
                          "do not fall, the flow does not settle under it; where that is the wake of a dry area, "
                          "give the area a rounder outline in the grid (koosurf, the grid editor) or run the reach "
                          "in time steps (F 33, docs/unsteady-runs.md)",
                          m[1], Watch.iterations[1], m[0], Watch.iterations[0]);
    }
    return true;
}

bool surfaceUpdateDivergedLine(int iterations, double residual, int equation, char* text, std::size_t size) {
    if (!Watch.active || Watch.updates == 0 || !Watch.lastOnConvergedFlow) return false;
    int n = std::snprintf(text, size,
                          "Solution not converged after %d iterations: the flow diverged (largest residual %e for "
                          "equation %d, above F 301 %g) after the update of the water surface (%s) at iteration %d, "
                          "made on the converged flow, moved the surface by %.6f m at grid point (%d, %d)",
                          iterations, residual, equation, Freal(301), methodName().c_str(), Watch.iterations[0],
                          Watch.moves[0], Watch.movedMost[0], Watch.movedMost[1]);
    if (n < 0 || static_cast<std::size_t>(n) >= size) return true;
    const PressureLevelGap& g = Watch.gapBefore;
    if (g.gap >= 0) {
        const int m = std::snprintf(text + n, size - n,
                                    "; before it the surface stood %.6f m from the level the flow's pressure asked for "
                                    "at grid point (%d, %d)",
                                    g.gap, g.i, g.j);
        if (m < 0 || static_cast<std::size_t>(n + m) >= size) return true;
        n += m;
    }
    if (Fint(36) == 0)
        std::snprintf(text + n, size - n,
                      ". The flow did not take the grid that one update moved so far: start from a surface nearer the "
                      "flow's (the koosurf.t of a run of this reach), or move the surface less at each update (G 6 "
                      "fourth value, %g)",
                      Greal(6, 4));
    else
        std::snprintf(text + n, size - n,
                      ". The flow did not take the grid that one update moved so far: start from a surface nearer the "
                      "flow's (the koosurf.t of a run of this reach)");
    return true;
}

void holdSurfaceVerdict(bool hold) { Held = hold; }
