// The grid rebuilt under the moved bed every F 99th step of the sediment run,
// with the water surface and the cross-section levels brought along first.
// The suspended sediment that the new cells hold differs from the old; the
// difference is booked as a mass defect. Both sums are taken only in the
// steps that rebuild, serially in cell order, so the booking is reproducible.
// The rebuild computes face fluxes from the cell velocities alone, which do not
// balance in every cell; where the faces keep their cells, the balanced fluxes
// of the last flow solution stand for the moved grid instead, so that the
// concentration equation neither loses nor makes sediment until the flow is
// solved again.
#include "core/morphology/bed_change.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/cross_section_levels.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_update.h"

namespace {

void (*Observer)(const char* step) = nullptr;

void done(const char* step) { bedChangeStepDone(step); }

// Suspended sediment volume of the active cells (m3).
double suspendedVolume() {
    if (!Cconc || !Cvol) return 0.0;
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    double s = 0.0;
    for (int n = 1; n <= nfractions; ++n)
        for (int c = first; c <= last; ++c) s += Cvol[c] * Cconc[n][c];
    return s;
}

bool surfaceMethodFollowsBed(int f36) {
    switch (f36) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 30: return true;
    default: return false;
    }
}

// The water surface follows the bed when its update is due; a residual too
// large for it counts as a skipped update.
void surfaceAfterBedChange() {
    const int f36 = Fint(36), it = Iter.load();
    if (Fint(432) != 1 || !surfaceMethodFollowsBed(f36) || Kint(2, 2) != 1 || it == 0 || SlideMode != 0 ||
        !isMultiple(it, Fint(105)))
        return;
    double largest = 0.0;
    for (int e = 1; e <= 6; ++e) largest = std::max(largest, MaxResidual[e]);
    const double f224 = Freal(224);
    if (f224 > largest || (f224 < 0 && MaxResidual[4] < 0.001) || Fint(308) > 0 || f36 == 3) {
        surface();
        SurfaceUpdates += 1;
        done("surface");
    } else {
        SurfaceUpdateFailures += 1;
    }
}

// The minimum levels of the cross-sections of block 1 move with the bed.
void sectionLevelsAfterBedChange() {
    if (Fint(371, 1) <= 0 || Fint(371, 3) <= 0) return;
    if (Fint(371, 3) == 2 && Bminwaterlevel && NoBlocks >= 1) {
        const BlockRecord& r = BlockTable[1];
        for (int i = std::max(r.istart, 0); i <= r.iend && i <= ni + 1; ++i)
            for (int j = std::max(r.jstart, 0); j <= r.jend && j <= nj + 1; ++j) {
                const int b = pointbed[i][j];
                if (b >= 1 && b <= NoBedCells && Bminwaterlevel[b] > -10) Bminwaterlevel[b] += Bedmove[b];
            }
    }
    const bool markers = Fint(521) == 1;
    if (markers) logPrintf("Before NoGridSplit\n");
    crossSectionLevels();
    done("crossSectionLevels");
    if (markers) logPrintf("After NoGridSplit\n");
    raiseToSectionLevels();
    done("raiseToSectionLevels");
}

// Marks 8, 9, 14 and 17 between the stages of the rebuild.
bool CoarseLevelsAsked = false;
void stampStage(const char* stage) {
    const double now = omp_get_wtime();
    const std::string_view s(stage);
    if (s == "generateGrid") {
        MorphTimestamps[8] = now;
        if (!CoarseLevelsAsked) MorphTimestamps[9] = now;
    } else if (s == "add2DBlocks") {
        MorphTimestamps[9] = now;
    } else if (s == "metric") {
        MorphTimestamps[14] = now;
    } else if (s == "BedMake") {
        MorphTimestamps[17] = now;
    }
    done(stage);
}

// The face fluxes of the flow with the cells of each face, kept across a
// rebuild (grown once per program run, never inside a cell loop).
struct KeptFluxes {
    std::vector<double> flux;
    std::vector<int> cell1, cell2;
    int faces = -1, cells = -1;

    void keep() {
        faces = -1;
        if (!Fflux || !Fcell1 || !Fcell2 || NoSurfaces < 1) return;
        faces = NoSurfaces;
        cells = NoCells;
        flux.assign(Fflux, Fflux + faces + 1);
        cell1.assign(Fcell1, Fcell1 + faces + 1);
        cell2.assign(Fcell2, Fcell2 + faces + 1);
    }
    // Puts the kept fluxes back when every face still joins the same cells.
    bool restore() const {
        if (faces < 1 || faces != NoSurfaces || cells != NoCells) return false;
        if (!std::equal(cell1.begin(), cell1.end(), Fcell1) || !std::equal(cell2.begin(), cell2.end(), Fcell2))
            return false;
        std::copy(flux.begin(), flux.end(), Fflux);
        return true;
    }
};
KeptFluxes Kept;

// The suspended sediment of every cell column (per fraction, Cconc x Cvol),
// kept across a rebuild by the column's grid indices. The transfer carries
// concentrations cell by cell, scaled by the ratio of the column depths or
// by half heights, which is the column's content only where every cell
// keeps its share of the column; where the bed takes a column's lowest cell
// or cells change height unevenly it made or lost sediment. Each column now
// holds after the rebuild what it held before; a column that fell dry loses
// its content, and that stays in the volume-change defect.
struct KeptContent {
    std::vector<double> content;  // [column][fraction]
    std::vector<int> ci, cj;
    int fractions = 0;

    template <class F>
    static void forColumn(int b, F f) {
        int steps = 0;
        for (int c = Bcellb[b]; c >= 1 && c <= NoCells && steps < NoCells; c = Ccellt[c], ++steps) f(c);
    }
    static bool usable() { return Cconc && Cvol && Bcellb && Ccellt && Bkooi && Bkooj && pointbed && NoBedCells > 0; }

    void keep() {
        fractions = 0;
        if (!usable()) return;
        fractions = std::min(nfractions, MaxSedimentFractions);
        const int columns = NoBedCells;
        content.assign(static_cast<std::size_t>(columns + 1) * (fractions + 1), 0.0);
        ci.assign(columns + 1, 0);
        cj.assign(columns + 1, 0);
        for (int b = 1; b <= columns; ++b) {
            ci[b] = Bkooi[b];
            cj[b] = Bkooj[b];
            double* m = &content[static_cast<std::size_t>(b) * (fractions + 1)];
            forColumn(b, [&](int c) {
                for (int k = 1; k <= fractions; ++k) m[k] += Cconc[k][c] * Cvol[c];
            });
        }
    }
    void restore() const {
        if (fractions < 1 || !usable()) return;
        const int columns = static_cast<int>(ci.size()) - 1;
        for (int old = 1; old <= columns; ++old) {
            const int i = ci[old], j = cj[old];
            if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) continue;
            const int b = pointbed[i][j];
            if (b < 1 || b > NoBedCells) continue;
            const double* m = &content[static_cast<std::size_t>(old) * (fractions + 1)];
            for (int k = 1; k <= fractions; ++k) {
                double now = 0.0;
                forColumn(b, [&](int c) { now += Cconc[k][c] * Cvol[c]; });
                if (!(now > 0.0) || !(m[k] > 0.0)) continue;
                const double scale = m[k] / now;
                forColumn(b, [&](int c) {
                    Cconc[k][c] *= scale;
                    if (Cconc_old) Cconc_old[k][c] = Cconc[k][c];
                });
            }
        }
    }
};
KeptContent Content;

}  // namespace

void setBedRegenerationObserver(void (*observer)(const char* step)) { Observer = observer; }

void bedChangeStepDone(const char* step) {
    if (Observer) Observer(step);
}

void regenerateAfterBedChange(bool withSurface, bool withFaceCheck) {
    const int it = Iter.load();
    const bool rebuild = std::fabs(std::fmod(it - 1.0, static_cast<double>(Fint(99)))) < 0.001;
    const double before = rebuild ? suspendedVolume() : 0.0;
    MorphTimestamps[5] = MorphTimestamps[6] = omp_get_wtime();
    if (!rebuild) return;

    if (withSurface) {
        surfaceAfterBedChange();
        sectionLevelsAfterBedChange();
    }
    MorphTimestamps[7] = omp_get_wtime();
    GridRebuild how;
    how.oldValues = false;
    how.multigrid = false;
    how.coarseLevels = true;
    how.faceCheck = withFaceCheck && it == 1 && Fint(488) == 0;
    how.clearActiveRange = true;
    how.marksSurfaceUpdated = false;
    how.afterStage = stampStage;
    CoarseLevelsAsked = Fint(152) > 0;
    Kept.keep();
    Content.keep();
    rebuildGridUnderSurface(how);
    Kept.restore();
    Content.restore();

    SuspVolumeChangeDefect += (before - suspendedVolume()) * 1000.0 * Freal(11, 1);
}
