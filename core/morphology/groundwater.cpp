// Groundwater: a plan-view storage and conduction equation over the columns of
// the groundwater block, solved by symmetric Gauss-Seidel sweeps in the
// equation context's arrays at the bottom cells (Cf the new level, Cf_old the
// previous one). Bank failure of the river's edge columns uses its levels.
#include "core/morphology/groundwater.h"

#include "core/grid/cell_walks.h"
#include "core/grid/ranges.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/surface/surface_block_solver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double Held = 1e30;          // a held level: Cap = Held, Csource = level x Held
constexpr double HeldAbove = 1e10;     // Cap above this marks a held level
constexpr double DefaultLevel = 1.1;   // every bed cell without "wlinit"
constexpr double SteadyStep = 1e-8;    // F 17 not above this: no storage terms
constexpr int SweepsOfSlideRun = 20;   // iterations of a groundwater step inside slide computations
constexpr int SurfaceEvery = 100;      // iterations of a stand-alone run between surface updates
constexpr int WlinitRecordsPerCell = 5;
constexpr double RhoG = 9810.0;

bool FirstCallDone = false;
bool SteadyWarned = false;
void (*Observer)() = nullptr;
void (*SurfaceUpdate)() = nullptr;

struct GroundwaterBlock {
    int record = 0;  // 0: none
    int dj = 0;      // its column (i, j) lies under grid column (i, j - dj)
};

GroundwaterBlock findBlock() {
    GroundwaterBlock g;
    g.record = lastSlideBlock();
    if (g.record >= 2) g.dj = BlockTable[g.record].jend - BlockTable[g.record - 1].jend;
    return g;
}

bool arraysExist() {
    return zval && pointbed && areaij && Bgroundwater && Cf && Cf_old && Cap && Cae && Caw && Can && Cas && Csource &&
           Ccellt && Czcenter && Ckdist && Fareas && Faz;
}

void requireArrays() {
    if (!arraysExist())
        fatalLog(-9, "Error in groundwater computation: the groundwater levels are not allocated "
                     "(F 262 was 0 when the case was read)\n");
}

// Bed cell of grid column (i, j), 0 when none.
int bedCellAt(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int v = pointbed[i][j];
    return v >= 1 && v <= NoBedCells ? v : 0;
}

// Mean of level k of zval at the corner points of grid column (i, j).
bool cornerLevel(int k, int i, int j, double& level) {
    if (!inPlan(i - 1, j - 1) || !inPlan(i, j)) return false;
    level = 0.25 * (zval[i - 1][j - 1][k] + zval[i][j - 1][k] + zval[i][j][k] + zval[i - 1][j][k]);
    return true;
}

double faceArea(int f) { return isFace(f) ? Fareas[f] : 0.0; }

// Plan area of the bottom face of c (the storage of the sweeps).
double bottomArea(int c) {
    const int f = Csurfb[c];
    return isFace(f) ? Faz[f] : 0.0;
}

// Calls f(i, j, c, b) for the columns of the groundwater block that have a
// bottom cell c and a bed cell b: j outer, i inner, first to last or reversed.
template <class F>
void forEachColumn(const GroundwaterBlock& g, bool reversed, F&& f) {
    const BlockRecord& r = BlockTable[g.record];
    const int i0 = std::max(r.istart, 1), i1 = std::min(r.iend, ni);
    const int j0 = std::max(r.jstart, 1), j1 = std::min(r.jend, nj);
    auto visit = [&](int i, int j) {
        const int c = columnBottom(i, j);
        const int b = bedCellAt(i, j);
        if (c > 0 && b > 0) f(i, j, c, b);
    };
    if (reversed) {
        for (int j = j1; j >= j0; --j)
            for (int i = i1; i >= i0; --i) visit(i, j);
    } else {
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) visit(i, j);
    }
}

// 1 / dt of the storage terms; 0 for a steady case.
double storagePerSecond() {
    const double dt = Freal(17);
    return dt > SteadyStep ? 1.0 / dt : 0.0;
}

// Reads "wlinit"; false when it cannot be opened (every bed cell then starts
// at the default level).
bool readWlinit() {
    InputFile file = openCaseFile("wlinit", -9);
    std::FILE* f = file.get();
    if (!f) {
        StatusText.set("have not used 'wlinit' file ");
        for (int b = 1; b <= NoBedCells; ++b) Bgroundwater[b] = DefaultLevel;
        return false;
    }
    const long limit = static_cast<long>(WlinitRecordsPerCell) * NoCells;
    long records = 0;
    int used = 0;
    bool cut = false;
    {
        CNumericScope numbers;
        int i = 0, j = 0;
        double level = 0;
        // Lines "i j level" by the strict rule of the case files: a value that
        // is not a finite number as typed ("10,5", "nan", "NA"), a line short
        // of a value or a number after its last value refuses the file with
        // its line, with the code of the groundwater computation's own
        // errors; read on, the rest of the file would be dropped without a
        // word, or a level that is not a number would go into the run.
        CaseRecord line(f, "wlinit", -9, RecordSpan::OneLine);
        skipByteOrderMark(f);
        while (line.next(3)) {
            if (records >= limit) {
                cut = true;
                break;
            }
            if (!line.integer(i) || !line.integer(j) || !line.real(level)) line.refuseMissing();
            line.end();
            ++records;
            if (i <= 0 || i >= ni || j <= 0 || j >= nj) continue;
            const int b = bedCellAt(i, j);
            if (b == 0) continue;
            Bgroundwater[b] = level;
            ++used;
        }
    }
    file.reset();
    logPrintf("Have read %d water level points from wlinit file\n", used);
    if (cut) logPrintf("Warning: only the first %ld records of 'wlinit' were read\n", limit);
    return true;
}

// The program run's first call: start levels, Bwaterlevel, plan areas.
void firstCall(const GroundwaterBlock& g) {
    const bool read = readWlinit();
    if (g.record == 0)
        fatalLog(-9, "Error in groundwater computation: groundwater grid not generated\n"
                     "Data sets F ??? are missing in your control file\n\n");
    if (!slideBlockLayoutOk())
        fatalLog(-9, "Error in groundwater computation: the groundwater block must be block record 2\n");
    forEachColumn(g, false, [&](int i, int j, int, int b) {
        double level;
        if (!read && cornerLevel(nk, i, j - g.dj, level)) Bgroundwater[b] = level;
        if (Bwaterlevel && cornerLevel(1, i, j - g.dj, level)) Bwaterlevel[b] = level;
    });
    computePlanAreas();
    FirstCallDone = true;
}

// Conductance K a / (2 w) through face area a at half width w.
double conductance(double K, double area, double halfWidth) {
    return halfWidth > 0 ? K * area / (2 * halfWidth) : 0.0;
}

// Step 5a: the storage source from the levels of the last iteration.
void storageSource(const GroundwaterBlock& g, double perSecond) {
    forEachColumn(g, true, [&](int, int, int c, int b) {
        if (Cap[c] >= HeldAbove) return;
        Cf_old[c] = Bgroundwater[b];
        Csource[c] = Bgroundwater[b] * bottomArea(c) * perSecond;
    });
}

// One Gauss-Seidel sweep, new values used at once; a column whose Cap is 0
// (steady and closed on all sides) keeps its level. The backward sweep sets
// the source of the next one from the mean of the old and the new level.
void sweep(const GroundwaterBlock& g, bool backward, double perSecond) {
    forEachColumn(g, backward, [&](int, int, int c, int b) {
        if (Cap[c] > 0)
            Cf[c] = (Cae[c] * Cf[Ccelle[c]] + Caw[c] * Cf[Ccellw[c]] + Can[c] * Cf[Ccelln[c]] +
                     Cas[c] * Cf[Ccells[c]] + Csource[c]) /
                    Cap[c];
        if (backward && Cap[c] < HeldAbove) {
            Cf_old[c] = Bgroundwater[b];
            Csource[c] = 0.5 * (Bgroundwater[b] + Cf[c]) * bottomArea(c) * perSecond;
        }
    });
}

// Step 5c: each level to its bed cell and to the bed cell of the grid column above.
void copyLevels(const GroundwaterBlock& g) {
    forEachColumn(g, false, [&](int i, int j, int c, int b) {
        Bgroundwater[b] = Cf[c];
        const int above = bedCellAt(i, j - g.dj);
        if (above > 0) Bgroundwater[above] = Cf[c];
    });
}

void updateSurface() {
    if (SurfaceUpdate)
        SurfaceUpdate();
    else
        surfaceBlockSolver();
}

}  // namespace

void setGroundwaterObserver(void (*observer)()) { Observer = observer; }
void setGroundwaterSurfaceUpdate(void (*update)()) { SurfaceUpdate = update; }

void resetGroundwaterRun() {
    FirstCallDone = false;
    SteadyWarned = false;
}

void groundwaterCoefficients() {
    const GroundwaterBlock g = findBlock();
    if (g.record == 0) fatalLog(-8, "Error in groundwater computation: groundwater block not found\n");
    requireArrays();
    const BlockRecord& r = BlockTable[g.record];
    const double K = Freal(262, 2);
    const double perSecond = storagePerSecond();
    Cf[0] = Cf_old[0] = 0;

    forEachColumn(g, false, [&](int i, int j, int c, int b) {
        Cf[c] = Cf_old[c] = Bgroundwater[b];
        const int t = isCell(Ccellt[c]) ? Ccellt[c] : 0;
        // Side faces of the two lowest cells; a side without a neighbour column is closed.
        auto sides = [&](const int* face, const int* neighbour, bool inside, double halfWidth) {
            if (!inside || !isCell(neighbour[c])) return 0.0;
            return conductance(K, faceArea(face[c]) + (t ? faceArea(face[t]) : 0.0), halfWidth);
        };
        Cas[c] = sides(Csurfs, Ccells, j > r.jstart, Cjdist[c]);
        Can[c] = sides(Csurfn, Ccelln, j < r.jend, Cjdist[c]);
        Caw[c] = sides(Csurfw, Ccellw, i > r.istart, Cidist[c]);
        Cae[c] = sides(Csurfe, Ccelle, i < r.iend, Cidist[c]);
        const double storage = areaij[i][j] * perSecond;
        Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c] + storage;
        Csource[c] = Cf_old[c] * storage;
    });

    // Held under a wet grid column, limited by the ground under a dry one.
    forEachColumn(g, false, [&](int i, int j, int c, int b) {
        const int wet = columnBottom(i, j - g.dj);
        if (wet > 0) {
            const double level = columnTopLevel(wet);
            Cap[c] = Held;
            Csource[c] = level * Held;
            Cf[c] = level;
            return;
        }
        const double top = columnTopLevel(c);
        const double level = std::min(Bgroundwater[b], top);
        Bgroundwater[b] = level;
        Cf[c] = Cf_old[c] = level;
        Csource[c] = level * areaij[i][j] * perSecond;
        const int above = bedCellAt(i, j - g.dj);
        if (above > 0) Bgroundwater[above] = std::min(Bgroundwater[above], top);
    });
}

int groundwater() {
    if (Observer) {
        Observer();
        return 0;
    }
    ActivityText.set(" Groundwater ");
    const bool standAlone = Fint(262, 1) == 1;
    const int iterations = standAlone ? Kint(1, 1) : SweepsOfSlideRun;
    requireArrays();
    if (!FirstCallDone) firstCall(findBlock());
    groundwaterCoefficients();

    const double dt = Freal(17);
    const double perSecond = storagePerSecond();
    if (perSecond == 0 && !SteadyWarned) {
        logPrintf("Warning: time step is zero, groundwater computed without storage\n");
        SteadyWarned = true;
    }
    const int pairs = Fint(33, 2);
    GroundwaterBlock g = findBlock();
    for (int n = 1; n <= iterations; ++n) {
        storageSource(g, perSecond);
        for (int p = 0; p < pairs; ++p) {
            sweep(g, false, perSecond);
            sweep(g, true, perSecond);
        }
        copyLevels(g);
        if (!standAlone) continue;
        stimet += dt;
        if (n % SurfaceEvery != 0) continue;
        // The groundwater block keeps its `slide` field through the update:
        // the grid rebuild that ends it drops and rebuilds only a marked
        // sediment body block, and would take an unmarked one for a grid block.
        updateSurface();
        groundwaterCoefficients();
        g = findBlock();
        waitPoint(3, "PauseFlag = 3");
        endSingleStep();
    }
    waitPoint(3, "PauseFlag = 3");
    ActivityText.set("End groundwater");
    return 0;
}

void bankForces() {
    if (Fint(262, 1) > 0) groundwater();
    if (Fint(266, 1) != 1) return;
    if (!zval || !Surfaces || NoSurfaceLayers <= 3 || !Pz || !Barea || !Cbedcell || !Fvecz) return;
    const bool fromGroundwater = Fint(262, 1) > 0 && Bgroundwater;
    const double s = Freal(11, 1), solid = Freal(26);
    const double friction = Freal(266, 2), cohesion = Freal(266, 3);
    double* const* lowest = Surfaces[3];
    double* const* moved = Surfaces[1];
    const int* corner[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    constexpr int CornerDi[4] = {-1, 0, 0, -1}, CornerDj[4] = {-1, -1, 0, 0};

    forEachBedBlockNoSlide([&](int block) {
        forEachBlockColumn(block, [&](int i, int j) {
            const int c = columnBottom(i, j);
            if (c == 0) return;
            const bool bank = columnBottom(i, j - 1) == 0 || columnBottom(i, j + 1) == 0 ||
                              columnBottom(i + 1, j) == 0 || columnBottom(i - 1, j) == 0;
            const int b = Cbedcell[c];
            if (!bank || b < 1 || b > NoBedCells) return;
            double z[4];
            for (int k = 0; k < 4; ++k) z[k] = Pz[corner[k][c]];
            const double di = 0.5 * ((z[1] - z[0]) + (z[2] - z[3]));
            const double dj = 0.5 * ((z[2] - z[1]) + (z[3] - z[0]));
            const double A = Barea[b];
            if (!(A > 0)) return;
            const double V = 0.4 * A * std::sqrt(di * di + dj * dj);
            const double W = RhoG * s * solid * V;

            double D;
            if (!fromGroundwater) {
                // The slope angle of the bed, whichever way the bottom face points.
                const int f = Csurfb[c];
                const double nz = isFace(f) ? std::fabs(Fvecz[f]) : 1.0;
                D = W * std::tan(std::acos(std::min(nz, 1.0)));
            } else {
                const double own = Bgroundwater[b];
                auto level = [&](const int* neighbour) {
                    const int n = neighbour[c];
                    const int nb = isCell(n) ? Cbedcell[n] : 0;
                    return nb >= 1 && nb <= NoBedCells ? Bgroundwater[nb] : own;
                };
                const double Wi = 0.4 * A * di * RhoG * s;
                const double Fi =
                    (level(Ccellw) - level(Ccelle)) * di * Cjdist[c] * RhoG + di * Wi / (2 * Cidist[c] + 1e-20);
                const double Fj =
                    (level(Ccelln) - level(Ccells)) * dj * Cidist[c] * RhoG + dj * Wi / (2 * Cjdist[c] + 1e-20);
                D = std::sqrt(Fi * Fi + Fj * Fj);
            }
            const double C = cohesion * A, R = friction * W;
            if (!(D - C > R)) return;

            const double move = (0.02 + C / (std::max(R, C) + 1e-30)) * V / A;
            const double zm = 0.25 * (z[0] + z[1] + z[2] + z[3]);
            double spread = 1e-20;
            for (int k = 0; k < 4; ++k) spread += std::fabs(zm - z[k]);
            for (int k = 0; k < 4; ++k) {
                const int gi = i + CornerDi[k], gj = j + CornerDj[k];
                const double change = (zm - z[k]) / spread * move;
                zval[gi][gj][1] = std::max(zval[gi][gj][1] + change, lowest[gi][gj]);
                moved[gi][gj] += change;
            }
        });
    });
}
