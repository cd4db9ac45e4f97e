// The grid rebuilt under the moved bed every F 99th step of the sediment run,
// with the water surface and the cross-section levels brought along first.
// Each column keeps the suspended sediment it held; the change of the
// suspended sediment across the rebuild (a column fallen dry loses its
// content) is booked as a mass defect. Both sums are
// taken only in the steps that rebuild, serially in cell order, so the
// booking is reproducible. The rebuild computes face fluxes from the cell
// velocities alone, which do not balance in every cell; where the faces keep
// their cells, the balanced fluxes of the last flow solution stand for the
// moved grid instead, and where the bed took or gave cells the water between
// each pair of columns and within each column, so that the concentration
// equation carries the flow's water until the flow is solved again.
#include "core/morphology/bed_change.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/flow/column_pairs.h"
#include "core/flow/depth_averaged.h"
#include "core/flow/water_solve_support.h"
#include "core/model/flow_services.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/morph_timing.h"
#include "core/model/params_snmiq.h"
#include "core/model/records.h"
#include "core/model/boundary_tables.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"
#include "core/surface/cross_section_levels.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/surface_finish.h"
#include "core/surface/surface_update.h"

namespace {

void (*Observer)(const char* step) = nullptr;

void done(const char* step) { bedChangeStepDone(step); }

// The last cell that can hold sand: the last cell below the depth-averaged
// layer of F 68 1 and 3, which holds the same water again but no sand, else
// the last cell of the grid. Each grid has its own.
int lastSandCell() {
    const int layer = sandFreeLayer();
    return layer > 0 ? BlockTable[layer].cellstart - 1 : NoCells;
}

// Suspended sediment volume of cells first..last (m3).
double suspendedVolume(int first, int last) {
    if (!Cconc || !Cvol) return 0.0;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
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
    const bool made = f224 > largest || (f224 < 0 && MaxResidual[4] < 0.001) || Fint(308) > 0 || f36 == 3;
    noteSurfaceDue(made, f224, "F 224");
    if (made) {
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
    int faces = -1, cells = -1, columns = -1;
    // The water between two neighbouring columns: per (west or south
    // column, east or north column) the sum of the fluxes of the faces
    // between them, sorted by the pair.
    std::vector<std::pair<long long, double>> between;

    static long long pairOf(int b1, int b2) { return static_cast<long long>(b1) * (NoBedCells + 1LL) + b2; }
    // The columns of a face's two cells when they lie in two columns. The
    // cells of the depth-averaged layer belong to their columns' bed cells
    // too, but the water they carry is the 3D cells' again: counted with
    // it, the water between two columns came back on the 3D faces twice.
    static bool sideFace(int f, int& b1, int& b2) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const int last = sandCells;
        if (c1 < 1 || c2 < 1 || c1 > last || c2 > last) return false;
        b1 = Cbedcell[c1];
        b2 = Cbedcell[c2];
        return b1 >= 1 && b2 >= 1 && b1 <= NoBedCells && b2 <= NoBedCells && b1 != b2;
    }

    // The cells sideFace counts (lastSandCell of the grid at hand).
    static inline int sandCells = 0;

    void keep() {
        faces = -1;
        between.clear();
        sandCells = lastSandCell();
        if (!Fflux || !Fcell1 || !Fcell2 || NoSurfaces < 1) return;
        faces = NoSurfaces;
        cells = NoCells;
        columns = NoBedCells;
        flux.assign(Fflux, Fflux + faces + 1);
        cell1.assign(Fcell1, Fcell1 + faces + 1);
        cell2.assign(Fcell2, Fcell2 + faces + 1);
        if (!Cbedcell) return;
        for (int f = 1; f <= faces; ++f) {
            int b1, b2;
            if (sideFace(f, b1, b2)) between.emplace_back(pairOf(b1, b2), Fflux[f]);
        }
        sumPairs(between);
    }
    static void sumPairs(std::vector<std::pair<long long, double>>& v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t n = 0;
        for (std::size_t k = 0; k < v.size(); ++k) {
            if (n > 0 && v[n - 1].first == v[k].first)
                v[n - 1].second += v[k].second;
            else
                v[n++] = v[k];
        }
        v.resize(n);
    }
    // Puts the kept fluxes back when every face still joins the same cells.
    bool restore() const {
        if (faces < 1 || faces != NoSurfaces || cells != NoCells) return false;
        if (!std::equal(cell1.begin(), cell1.end(), Fcell1) || !std::equal(cell2.begin(), cell2.end(), Fcell2))
            return false;
        std::copy(flux.begin(), flux.end(), Fflux);
        return true;
    }
    // Where the bed took or gave cells, the faces between two columns carry
    // again the water that passed between them before, shared as those of
    // the cell velocities that run its way share it (by area where none
    // does): the velocities of a column that the bed made shallower carry
    // less water through its smaller faces, and the column held back the
    // rest, with its sediment, until the flow was solved again.
    // Grids with nested, coarse-level or non-conformal blocks, whose faces
    // join cells of other kinds, keep the fluxes of their velocities.
    void restoreBetweenColumns() const {
        if (faces < 1 || columns != NoBedCells || between.empty() || !Cbedcell) return;
        sandCells = lastSandCell();
        if (NoInterfaceFaces > 0 || Fint(152) > 0 || Fint(137) > 0) return;
        // Per pair: the velocity fluxes running one way and the other, and the area.
        std::vector<std::pair<long long, double>> forward, backward, area;
        for (int f = 1; f <= NoSurfaces; ++f) {
            int b1, b2;
            if (!sideFace(f, b1, b2)) continue;
            forward.emplace_back(pairOf(b1, b2), std::max(Fflux[f], 0.0));
            backward.emplace_back(pairOf(b1, b2), std::max(-Fflux[f], 0.0));
            area.emplace_back(pairOf(b1, b2), Fareas[f]);
        }
        sumPairs(forward);
        sumPairs(backward);
        sumPairs(area);
        auto lookup = [](const std::vector<std::pair<long long, double>>& v, long long key) {
            const auto it = std::lower_bound(v.begin(), v.end(), key,
                                             [](const std::pair<long long, double>& a, long long k) { return a.first < k; });
            return it != v.end() && it->first == key ? it->second : 0.0;
        };
        for (int f = 1; f <= NoSurfaces; ++f) {
            int b1, b2;
            if (!sideFace(f, b1, b2)) continue;
            const long long key = pairOf(b1, b2);
            const auto it = std::lower_bound(between.begin(), between.end(), key,
                                             [](const std::pair<long long, double>& a, long long k) { return a.first < k; });
            if (it == between.end() || it->first != key) continue;  // a pair the old grid did not have
            const double kept = it->second;
            const double along = kept >= 0 ? lookup(forward, key) : lookup(backward, key);
            const double mine = kept >= 0 ? std::max(Fflux[f], 0.0) : std::max(-Fflux[f], 0.0);
            const double total = lookup(area, key);
            Fflux[f] = along > 0 ? kept * mine / along : (total > 0 ? kept * Fareas[f] / total : 0.0);
        }
        balanceColumns();
    }
    // Within each column the faces between its cells then carry, from the
    // bed up, what the cells below take in sideways and from the inflow
    // groups, so that every cell but the top one passes on what it takes in;
    // the top cell keeps the column's remainder. Outlet columns, whose water
    // leaves through the group, keep the fluxes of their velocities.
    static void balanceColumns() {
        std::vector<double> source(NoCells + 1, 0.0);
        std::vector<char> outlet(NoCells + 1, 0);
        for (int g = 1; g < NoDischargeGroups; ++g) {
            const DischargeGroup& d = DischargeGroups[g];
            const int n = std::clamp(d.surfno, 0, MaxGroupFaces);
            if (n <= 0) continue;
            const double q = d.inflow == 1 && d.area > 0 ? GroupDischarge[g] / d.area : 0.0;
            for (int k = 0; k < n; ++k) {
                const int f = d.surflist[k];
                if (f < 1 || f > NoSurfaces) continue;
                const int c = Fcell1[f] >= 1 ? Fcell1[f] : Fcell2[f];
                if (c < 1 || c > NoCells) continue;
                if (d.inflow == 1)
                    source[c] += q * Fareas[f];
                else
                    outlet[c] = 1;
            }
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            bool skip = false;
            for (int c = Bcellb[b], n = 0; c >= 1 && c <= NoCells && n < NoCells; c = Ccellt[c], ++n)
                skip = skip || outlet[c];
            if (skip) continue;
            double fromBelow = 0.0;
            for (int c = Bcellb[b], n = 0; c >= 1 && c <= NoCells && n < NoCells; c = Ccellt[c], ++n) {
                const int top = Csurft[c], above = Ccellt[c];
                if (above < 1 || above > NoCells || top < 1 || top > NoSurfaces) break;
                double sideways = 0.0;  // net water leaving c into other columns
                for (int f : {Csurfw[c], Csurfe[c], Csurfs[c], Csurfn[c]}) {
                    int b1, b2;
                    if (f >= 1 && f <= NoSurfaces && sideFace(f, b1, b2)) sideways += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
                }
                const double up = fromBelow + source[c] - sideways;
                Fflux[top] = Fcell1[top] == c ? up : -up;
                fromBelow = up;
            }
        }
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

// The depth-averaged layer's own flow (F 68 1 and 3), kept across a rebuild
// by the grid point of the column under each layer cell. The layer's cells
// follow the 3D cells, and the rebuild carries the fields of the 3D columns
// only: when the bed gave or took a cell of a column, every layer cell was
// numbered anew and held the flow of another (an 8 mm gravel reach under
// F 68 1, smooth at a residual of 0.015 for 52 steps, jumped to 13 at every
// step the bed took a cell, and its sections fell to 0.78 of the discharge).
// A column without a kept cell (newly wet) takes its column's means.
struct KeptLayer {
    static constexpr int Fields = 7;
    std::vector<double> values;  // [grid point][field]
    std::vector<char> kept;      // per grid point
    int first = 0, count = 0, columns = 0;

    static void fields(double* f[Fields]) {
        double* now[Fields] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon, Cgamma};
        std::copy(now, now + Fields, f);
    }
    static bool usable() {
        double* f[Fields];
        fields(f);
        return std::all_of(f, f + Fields, [](double* a) { return a != nullptr; }) && Cbedcell && Bkooi && Bkooj &&
               Ccellb;
    }
    // The grid point of the column whose top cell is `top`, -1 when unknown.
    int point(int top) const {
        int c = top;
        for (int steps = 0; Ccellb[c] >= 1 && Ccellb[c] <= NoCells && steps < NoCells; ++steps) c = Ccellb[c];
        const int b = Cbedcell[c];
        if (b < 1 || b > NoBedCells) return -1;
        const int i = Bkooi[b], j = Bkooj[b];
        if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) return -1;
        return i * (nj + 2) + j;
    }

    void keep() {
        count = 0;
        const int layer = sandFreeLayer();
        if (layer == 0 || !usable()) return;
        const BlockRecord& L = BlockTable[layer];
        first = L.cellstart;
        count = L.cellend - L.cellstart + 1;
        columns = (ni + 2) * (nj + 2);
        values.assign(static_cast<std::size_t>(columns) * Fields, 0.0);
        kept.assign(columns, 0);
        double* f[Fields];
        fields(f);
        forColumnPairs([&](int top, int cell2D) {
            const int p = point(top);
            if (p < 0) return;
            for (int k = 0; k < Fields; ++k) values[static_cast<std::size_t>(p) * Fields + k] = f[k][cell2D];
            kept[p] = 1;
        });
    }

    void restore() const {
        if (count == 0 || columns != (ni + 2) * (nj + 2)) return;
        const int layer = sandFreeLayer();
        if (layer == 0 || !usable()) return;
        const BlockRecord& L = BlockTable[layer];
        // Numbered as before: the rebuild left every layer cell its own flow.
        if (L.cellstart == first && L.cellend - L.cellstart + 1 == count) return;
        layerFromColumns();
        double* f[Fields];
        fields(f);
        double* old[Fields] = {Cxvel_old, Cyvel_old, Czvel_old, Pres_old, Ckinen_old, Cepsilon_old, nullptr};
        forColumnPairs([&](int top, int cell2D) {
            const int p = point(top);
            if (p >= 0 && kept[p])
                for (int k = 0; k < Fields; ++k) f[k][cell2D] = values[static_cast<std::size_t>(p) * Fields + k];
            if (Cgammaz) Cgammaz[cell2D] = Cgamma[cell2D];
            // The step's old values are its new ones, as for every other cell.
            for (int k = 0; k < Fields; ++k)
                if (old[k]) old[k][cell2D] = f[k][cell2D];
        });
        computeFaceFluxes(std::max(L.surfstart, 1), std::min(L.surfend, NoSurfaces));
    }
};
KeptLayer Layer;

// The cell count of the grids the run's rebuilds make. Under the grids whose
// layers follow the depth (F 64 11 counts a column's levels against the
// deepest point) a bed that scours or fills gives columns layers or takes
// them, and the grid the flow meets has other cells than it had: said in the
// log when it happens, the first MaxSaid times, then counted at the end.
struct CellCountWatch {
    static constexpr int MaxSaid = 10;
    RebuildCellCounts counts;

    void startRun(int cells) { counts = RebuildCellCounts{0, cells, cells, cells, cells}; }
    void afterRebuild(int step, int before, int after) {
        counts.end = after;
        counts.fewest = std::min(counts.fewest, after);
        counts.most = std::max(counts.most, after);
        if (after == before) return;
        ++counts.changes;
        if (counts.changes > MaxSaid) return;
        logPrintf("Step %d: the grid rebuilt under the moved bed has %d cells, %d %s than the %d before (F 64 %d: "
                  "a column's layers follow its depth)%s\n",
                  step, after, std::abs(after - before), after < before ? "fewer" : "more", before, Fint(64),
                  counts.changes == MaxSaid ? "; further changes of the cell count are counted at the end of the run"
                                            : "");
    }
};
CellCountWatch CellCounts;

}  // namespace

RebuildCellCounts rebuildCellCounts() { return CellCounts.counts; }

void setBedRegenerationObserver(void (*observer)(const char* step)) { Observer = observer; }

void bedChangeStepDone(const char* step) {
    if (Observer) Observer(step);
}

void regenerateAfterBedChange(bool withSurface, bool withFaceCheck) {
    const int it = Iter.load();
    const bool rebuild = std::fabs(std::fmod(it - 1.0, static_cast<double>(Fint(99)))) < 0.001;
    // Under the depth-averaged layer both sums go over the cells below it,
    // each on its own grid: the rebuild leaves the active range on the layer,
    // which holds no sand, and the sum over it booked the whole suspended
    // mass as lost at every rebuild.
    const bool layer = sandFreeLayer() > 0;
    auto suspended = [layer] {
        return layer ? suspendedVolume(1, lastSandCell()) : suspendedVolume(CellFirst, CellLast);
    };
    const double before = rebuild ? suspended() : 0.0;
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
    // The rebuild's fluxes come from the velocities alone; the active range
    // it leaves is the layer's, and the 3D cells kept the pressure weights
    // of the old numbering.
    how.clearActiveRange = !layer;
    how.marksSurfaceUpdated = false;
    how.afterStage = stampStage;
    CoarseLevelsAsked = Fint(152) > 0;
    Kept.keep();
    Content.keep();
    Layer.keep();
    // Counted as the log's "End Unstructure" counts them: the cells of the 3D
    // grid, without the depth-averaged layer of F 68 1 and 3.
    const int cellsBefore = lastSandCell();
    if (it <= 1) CellCounts.startRun(cellsBefore);
    rebuildGridUnderSurface(how);
    CellCounts.afterRebuild(it, cellsBefore, lastSandCell());
    if (!Kept.restore()) Kept.restoreBetweenColumns();
    Content.restore();
    Layer.restore();

    SuspVolumeChangeDefect += (before - suspended()) * 1000.0 * Freal(11, 1);
}
