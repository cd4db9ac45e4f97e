#include "core/flow/discharge_areas.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <omp.h>

#include "core/flow/discharge_bc.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

namespace {

std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// How a group's faces are marked: directly, or from threads that build other
// groups at the same time. Concurrent marks keep the highest group number in
// Cgroup, which is what the serial order (groups in increasing order) leaves.
enum class Marks { Serial, Concurrent };

void markFace(int f, int c, int mark, Marks mode) {
    if (mode == Marks::Serial) {
        Fflagflow[f] = 1;
        if (c) Cgroup[c] = mark;
        return;
    }
    __atomic_store_n(&Fflagflow[f], 1, __ATOMIC_RELAXED);
    if (!c) return;
    int old = __atomic_load_n(&Cgroup[c], __ATOMIC_RELAXED);
    while (std::abs(old) < std::abs(mark) &&
           !__atomic_compare_exchange_n(&Cgroup[c], &old, mark, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

// Face of cell c on side s (1 south, 2 east, 3 north, 4 west); -1 for any other code.
int sideFace(int c, int s) {
    switch (s) {
    case 1: return Csurfs[c];
    case 2: return Csurfe[c];
    case 3: return Csurfn[c];
    case 4: return Csurfw[c];
    default: return -1;
    }
}

// The column cell and side of the outer-side mid-point nearest to (x, y), or
// cell 0 when the point is outside the tolerance or the column is dry.
struct SideMatch {
    int cell;
    int side;
};

bool blockFits(const BlockRecord& r) {
    return r.istart >= 1 && r.jstart >= 1 && r.iend <= ni && r.jend <= nj && r.istart <= r.iend &&
           r.jstart <= r.jend;
}

// The grid column of the side nearest to (x, y) also when it is dry (ci, cj;
// 0 when no side lies within the tolerance).
SideMatch nearestSide(double x, double y, int* ci = nullptr, int* cj = nullptr) {
    double best = 1e10, tolerance = 1e-20;
    int h = 0, s = 0, bi = 0, bj = 0;
    auto consider = [&](double xa, double ya, double xb, double yb, int i, int j, int side) {
        const double d = std::fabs(x - 0.5 * (xa + xb)) + std::fabs(y - 0.5 * (ya + yb));
        if (d < best) {
            best = d;
            h = static_cast<int>(zval[i][j][0]);
            s = side;
            bi = i;
            bj = j;
        }
    };
    for (int b = 1; b <= NoBlocks && b < BlockTableSize; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.cellend <= 0 || r.slide != 0 || !blockFits(r)) continue;
        const int i0 = r.istart - 1, i1 = r.iend, j0 = r.jstart - 1, j1 = r.jend;
        for (int k = r.jstart; k <= r.jend; ++k)
            consider(Xgrid[i0][k - 1], Ygrid[i0][k - 1], Xgrid[i0][k], Ygrid[i0][k], r.istart, k, 4);
        for (int k = r.jstart; k <= r.jend; ++k)
            consider(Xgrid[i1][k - 1], Ygrid[i1][k - 1], Xgrid[i1][k], Ygrid[i1][k], r.iend, k, 2);
        for (int i = r.istart; i <= r.iend; ++i)
            consider(Xgrid[i - 1][j0], Ygrid[i - 1][j0], Xgrid[i][j0], Ygrid[i][j0], i, r.jstart, 1);
        for (int i = r.istart; i <= r.iend; ++i)
            consider(Xgrid[i - 1][j1], Ygrid[i - 1][j1], Xgrid[i][j1], Ygrid[i][j1], i, r.jend, 3);
        // Twice the area of the corner cell (iend, jend): cross product of its diagonals.
        const double c = (Xgrid[i1][j1] - Xgrid[i1 - 1][j1 - 1]) * (Ygrid[i1 - 1][j1] - Ygrid[i1][j1 - 1]) -
                         (Ygrid[i1][j1] - Ygrid[i1 - 1][j1 - 1]) * (Xgrid[i1 - 1][j1] - Xgrid[i1][j1 - 1]);
        tolerance = 0.1 * std::sqrt(c);
    }
    const bool near = tolerance > best;
    if (ci) *ci = near ? bi : 0;
    if (cj) *cj = near ? bj : 0;
    if (!near || !isCell(h)) return {0, s};
    return {h, s};
}

// What a build left to report.
struct BuildNotes {
    bool full;      // capacity of faces or side points reached
    bool badSide;   // a side code outside 1..4
};

// Builds the face list and area of group g and marks its faces.
BuildNotes buildGroup(int g, Marks mode) {
    DischargeGroup& d = DischargeGroups[g];
    BuildNotes notes{false, false};
    d.surfno = 0;
    int n = 0;
    const int mark = d.inflow == 1 ? g : -g;
    int points = d.nosides;
    if (points > MaxGroupSidePoints) {
        points = MaxGroupSidePoints;
        notes.full = true;
    }
    const bool grid = zval && Xgrid && Ygrid && Ccellt && Ccellb && Csurfs;
    // Adds face f of cell c; false once the list is full.
    auto add = [&](int f, int c) {
        if (f <= 0 || !isFace(f)) return true;
        if (n >= MaxGroupFaces) {
            notes.full = true;
            return false;
        }
        d.surflist[n] = f;
        d.surfno = ++n;
        markFace(f, c, mark, mode);
        return true;
    };
    for (int p = 0; grid && p < points; ++p) {
        const SideMatch m = nearestSide(d.sidex[p], d.sidey[p]);
        if (!m.cell) continue;
        if (m.side < 1 || m.side > 4) {
            notes.badSide = true;
            continue;
        }
        // Top cell of the column; the steps are bounded so that a broken
        // column link cannot loop.
        int t = m.cell;
        for (int steps = 0; isCell(Ccellt[t]) && steps < NoCells; ++steps) t = Ccellt[t];
        if (d.lastlevel == 2) {
            int c = t;
            for (int steps = 0; isCell(Ccellb[c]) && steps < NoCells; ++steps) c = Ccellb[c];
            if (!add(sideFace(c, m.side), c)) break;
            continue;
        }
        bool open = true;
        int c = t;
        for (int j = t - m.cell + 1; open && isCell(c) && j >= d.firstlevel; --j, c = Ccellb[c])
            if (j <= d.lastlevel) open = add(sideFace(c, m.side), c);
        if (!open) break;
    }
    double area = 0.0;
    for (int q = 0; q < n; ++q) area += Fareas[d.surflist[q]];
    d.area = area;
    return notes;
}

// The log lines of a build, written whole and in group order.
void reportGroup(int g, const BuildNotes& notes) {
    const DischargeGroup& d = DischargeGroups[g];
    if (notes.badSide) logPrintf("Internal error in setting discharge area\n\n");
    if (notes.full) logPrintf("Warning: discharge group %d is full, further faces are ignored\n", g);
    if (d.surfno == 0) {
        LogScope log;
        log.printf("\nWarning: Zero inflow/outflow area for discharge group no. %d\n", g);
        log.printf("Possible problem: levels in discharge struct below bed\n");
        log.printf("Top level group %d: %d, top node: %d\n", g, d.lastlevel, nk);
        log.printf("Low level group %d: %d\n", g, d.firstlevel);
        log.printf("Bkooi[3] = %d, Bkooj[3] = %d\n\n", Bkooi ? Bkooi[3] : 0, Bkooj ? Bkooj[3] : 0);
    }
    if (Fletter(1) == 'D' && Fint(308) >= 1) {
        LogScope log;
        log.printf("Have interpolated %d surfaces for discharge group %d\n", d.surfno, g);
        for (int q = 0; q < d.surfno; ++q) {
            const int f = d.surflist[q];
            if (Fcell1[f] != 0 || Fcell2[f] != 0) continue;
            const int p = Fpoint1[f];
            log.printf("Error setting boundary conditions for surface %d %d\n", q, f);
            log.printf("Farea = %lf, Ftype1 = %d, Ftype2 = %d, Px1 = %lf, Py1 = %lf\n", Fareas[f], Ftype1[f],
                       Ftype2[f], Px[p], Py[p]);
        }
    }
}

bool rebuildsGroup(const DischargeGroup& d) { return std::fabs(d.discharge) > 1e-20 && d.nosides > 0; }

// The cyclic profile and the inflow file give their values by face level.
bool faceLevelsUsed() { return Fint(174, 1) != 0 || InflowFileRows > 0; }

// Level of each listed face of group d: the cells from its cell down to the
// bed cell.
void fillFaceLevels(DischargeGroup& d) {
    const int faces = d.surfno < MaxGroupFaces ? d.surfno : MaxGroupFaces;
    for (int q = 0; q < faces; ++q) {
        const int f = d.surflist[q];
        int level = 0;
        if (isFace(f))
            for (int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f]; isCell(c) && level < NoCells; c = Ccellb[c])
                ++level;
        d.surflevel[q] = level;
    }
}

}  // namespace

void dischargeArea(int g) {
    if (!DischargeGroups || g < 1 || g >= NoDischargeGroups) return;
    reportGroup(g, buildGroup(g, Marks::Serial));
    // The levels belong to the list just built: the cell geometry counted them
    // from the list of the grid before, whose faces a renumbered grid has
    // given to other cells, and a cyclic inflow then put the profile's
    // velocities at the wrong heights.
    if (faceLevelsUsed()) fillFaceLevels(DischargeGroups[g]);
}

void setDischargeAreas() { setDischargeAreasExcept(0); }

void setDischargeAreasExcept(unsigned skipped) {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    if (!DischargeGroups) return;
    resetDischargeNotes();
    if (Cgroup)
        for (int c = 1; c <= NoCells; ++c) Cgroup[c] = 0;

    const int groups = NoDischargeGroups - 1;
    auto rebuilds = [skipped](int g) { return (skipped & (1u << g)) == 0 && rebuildsGroup(DischargeGroups[g]); };
    if (Fint(206) != 0 && Fint(269, 1) != 1) {
        BuildNotes notes[NoDischargeGroups] = {};
#pragma omp parallel
        {
            // Consecutive groups per thread, the first (9 mod T) threads one more.
            const int threads = omp_get_num_threads(), t = omp_get_thread_num();
            const int q = groups / threads, r = groups % threads;
            const int first = t < r ? t * (q + 1) + 1 : t * q + r + 1;
            const int count = t < r ? q + 1 : q;
            for (int g = first; g < first + count; ++g)
                if (rebuilds(g)) notes[g] = buildGroup(g, Marks::Concurrent);
        }
        for (int g = 1; g <= groups; ++g)
            if (rebuilds(g)) reportGroup(g, notes[g]);
    } else {
        for (int g = 1; g <= groups; ++g)
            if (rebuilds(g)) dischargeArea(g);
    }

    if (faceLevelsUsed())
        for (int g = 1; g < NoDischargeGroups; ++g) fillFaceLevels(DischargeGroups[g]);
}

void markDischargeFaces() {
    if (!DischargeGroups) return;
    if (Cgroup)
        for (int c = 1; c <= NoCells; ++c) Cgroup[c] = 0;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        if (!rebuildsGroup(d) && !(std::fabs(d.discharge) > 1e-20 && d.surfno > 0)) continue;
        const int mark = d.inflow == 1 ? g : -g;
        const int faces = std::min(d.surfno, MaxGroupFaces);
        double area = 0.0;
        for (int q = 0; q < faces; ++q) {
            const int f = d.surflist[q];
            // Only faces at the grid's edge: a number of another grid may name an inner one.
            if (!isFace(f) || (Fcell1[f] != 0 && Fcell2[f] != 0)) continue;
            const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            markFace(f, isCell(c) ? c : 0, mark, Marks::Serial);
            area += Fareas[f];
        }
        d.area = area;
        if (faceLevelsUsed()) fillFaceLevels(d);
    }
}

namespace {

// The grid points at the ends of the column sides group d's side points
// fall on (its faces lie between them), with their surface and bed levels.
void sidePoints(const DischargeGroup& d, DryInflow& dry) {
    dry.iMin = dry.jMin = 1 << 30;
    dry.levelMin = dry.bedMin = 1e300;
    dry.levelMax = dry.bedMax = -1e300;
    const int points = std::min(d.nosides, MaxGroupSidePoints);
    auto take = [&](int i, int j) {
        if (i < 0 || j < 0 || i > ni + 1 || j > nj + 1) return;
        dry.iMin = std::min(dry.iMin, i), dry.iMax = std::max(dry.iMax, i);
        dry.jMin = std::min(dry.jMin, j), dry.jMax = std::max(dry.jMax, j);
        dry.levelMin = std::min(dry.levelMin, zval[i][j][nk]), dry.levelMax = std::max(dry.levelMax, zval[i][j][nk]);
        dry.bedMin = std::min(dry.bedMin, zval[i][j][1]), dry.bedMax = std::max(dry.bedMax, zval[i][j][1]);
    };
    for (int p = 0; p < points; ++p) {
        int i = 0, j = 0;
        const int side = nearestSide(d.sidex[p], d.sidey[p], &i, &j).side;
        if (i < 1 || j < 1 || i > ni || j > nj) continue;
        ++dry.sides;
        // Side codes 1 south, 2 east, 3 north, 4 west of column (i, j).
        switch (side) {
        case 1: take(i - 1, j - 1), take(i, j - 1); break;
        case 2: take(i, j - 1), take(i, j); break;
        case 3: take(i - 1, j), take(i, j); break;
        default: take(i - 1, j - 1), take(i - 1, j); break;
        }
    }
}

// The area of the faces group d lists now (m2).
double listedArea(const DischargeGroup& d) {
    double area = 0;
    const int n = std::clamp(d.surfno, 0, MaxGroupFaces);
    for (int q = 0; q < n; ++q)
        if (isFace(d.surflist[q])) area += Fareas[d.surflist[q]];
    return area;
}

}  // namespace

DryInflow dryInflowGroup(bool levels) {
    DryInflow dry;
    if (!DischargeGroups || !zval || !Xgrid || !Ygrid || !Fareas) return dry;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        // The discharge at the simulated time (kg/s): a series may have none now.
        if (d.inflow != 1 || !(GroupDischarge[g] > 1e-8) || d.nosides <= 0) continue;
        // Faces without area take the discharge as they would none.
        const bool noFace = d.surfno <= 0 || !(listedArea(d) > 1e-9);
        if (!noFace && !levels) continue;
        DryInflow found;
        found.group = g;
        found.discharge = GroupDischarge[g] / 1000.0;
        sidePoints(d, found);
        // Every grid point of the group's sides with its surface at or below
        // the bed.
        const bool pointsDry = found.sides > 0 && found.levelMax <= found.bedMin;
        if (noFace || pointsDry) return found;
    }
    return dry;
}

int nearestLevelBedCell(int n, double z) {
    if (n < 0 || n >= MaxSlideMarkers || !Bslideflag || !Bcellb) return 0;
    const BlockRecord& r = BlockTable[2];
    const int first = r.bedstart > 1 ? r.bedstart : 1;
    const int last = r.bedend < NoBedCells ? r.bedend : NoBedCells;
    double best = 1e10;
    int found = 0;
    for (int b = first; b <= last; ++b) {
        if (Bslideflag[b] != BVal[n]) continue;
        int c = Bcellb[b];
        if (!isCell(c)) continue;
        for (int steps = 0; Ccellt[c] > r.cellstart && isCell(Ccellt[c]) && steps < NoCells; ++steps) c = Ccellt[c];
        const double d = std::fabs(z - (Czcenter[c] + Ckdist[c]));
        if (d < best) {
            best = d;
            found = b;
        }
    }
    return found;
}

int setDischargeAreasCalls() { return calls.load(); }

void setSetDischargeAreasObserver(void (*observer)()) { observerFn.store(observer); }
