// The bed histories, the cross-section sediment budget and the vertical
// profiles of a sediment run. The budget of a grid line compares the bed
// change with the suspended load carried in and out through its cells and the
// load stored in them over one step; the defect is what the concentration
// solution lost. Cells, faces and bed cells that are missing count as 0, never
// as the element 0 of their arrays.
#include "core/results/sediment_budget.h"

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/interres_file.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


int ProfileLine[MaxProfileLines];

namespace {
// Degrees per radian as the history files have always been written (180 / 3.1415).
constexpr double DegreesPerRadian = 57.29746936176985;
constexpr double SedimentDensity = 2.65;  // relative, of the budget masses
constexpr double WaterDensity = 1000;
constexpr int ProfilePoints = 4;
constexpr int ProfileLevels = 200;

bool isBedCell(int b) { return b >= 1 && b <= NoBedCells; }

// The blocks whose columns the bed histories cover.
bool historyBlock(int n) { return BlockTable[n].active > 0 && checkBlockBounds(BlockTable[n]) == 0; }

// Signed angle (degrees) from the velocity of cell c to that of cell t in plan.
double velocityAngle(int c, int t) {
    const double ub = Cxvel[c], vb = Cyvel[c], ut = Cxvel[t], vt = Cyvel[t];
    const double sine = (ub * vt - ut * vb) / std::sqrt((ub * ub + vb * vb) * (ut * ut + vt * vt) + 1e-20);
    return std::asin(std::clamp(sine, -1.0, 1.0)) * DegreesPerRadian;
}
}  // namespace

void accumulateBedAverages() {
    if (!Surfaces || NoSurfaceLayers < 7 || !pointbed || !Bedmove || !Bcellb) return;
    double** moved = Surfaces[5];
    double** angle = Surfaces[6];
    if (!BedHistoryStarted) {
        if (Fint(236, 1) != 0)
            logPrintf("Warning: slides and F 404 both keep their history in level field 6; the slide elevation "
                      "change and the velocity angle overwrite each other\n");
        for (int n = 1; n <= NoBlocks; ++n) {
            if (!historyBlock(n)) continue;
            const BlockRecord& r = BlockTable[n];
            for (int i = r.istart; i <= r.iend; ++i)
                for (int j = r.jstart; j <= r.jend; ++j) moved[i][j] = angle[i][j] = 0;
        }
        BedHistoryStarted = 1;
    }
    const double w = Freal(404, 2);
    const bool summed = Fint(404, 1) == 5;
    for (int n = 1; n <= NoBlocks; ++n) {
        if (!historyBlock(n)) continue;
        const BlockRecord& r = BlockTable[n];
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j) {
                const int b = pointbed[i][j];
                const double move = isBedCell(b) ? Bedmove[b] : 0;
                moved[i][j] = summed ? moved[i][j] + move : w * move + (1 - w) * moved[i][j];
                const int c = isBedCell(b) ? Bcellb[b] : 0;
                if (!isCell(c)) continue;
                const int t = topOf(c);
                const double a = t == c ? 0 : velocityAngle(c, t);
                angle[i][j] = w * a + (1 - w) * angle[i][j];
            }
    }
}

// ---- the cross-section budget --------------------------------------------

namespace {
struct LineBudget {
    double sdef = 0, sdefc = 0, sdefv = 0, sdefb = 0, bedChange = 0, bedMove = 0, delta = 0;
    double upflux = 0, downflux = 0;
};

double valueAt(const double* field, int c) { return field && isCell(c) ? field[c] : 0; }
double fluxOf(int f) { return isFace(f) ? Fflux[f] : 0; }

// Sediment flux balance (kg/s) and stored load change of the column from c0 up.
void columnSums(int c0, const double* conc, double& flux, double& store) {
    const double* source = Csourcem && nfractions >= 1 ? Csourcem[1] : nullptr;
    const double dt = Freal(17);
    int steps = 0;
    for (int c = c0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
        const double fw = fluxOf(Csurfw[c]), fe = fluxOf(Csurfe[c]);
        const double cc = valueAt(conc, c);
        flux += std::max(fw, 0.0) * valueAt(conc, Ccellw[c]) + std::max(-fe, 0.0) * valueAt(conc, Ccelle[c]) -
                std::max(fe, 0.0) * cc - std::max(-fw, 0.0) * cc;
        // The downstream end passes on what enters it.
        if (!isCell(Ccelle[c])) flux -= std::max(fw, 0.0) * cc;
        store += cc * Cvol[c] * WaterDensity / dt - valueAt(source, c);
    }
}

LineBudget lineBudget(int i, int jc, const BlockRecord& blk) {
    LineBudget L;
    const int b = pointbed[i][jc];
    const int c0 = columnBottom(i, jc);
    if (!isBedCell(b) || c0 == 0) return L;
    const double dt = Freal(17);
    const double* conc = Cconc && nfractions >= 1 ? Cconc[1] : nullptr;

    double layerTop = 0.5 * (Surfaces[3][i - 1][jc] + Surfaces[3][i][jc]);
    const int top = std::min(BlayerTop ? BlayerTop[b] : 0, Fint(134));
    for (int l = 0; l <= top && BSedDistrib; ++l) layerTop += BSedDistrib[l][0][b];
    L.delta = layerTop - 0.5 * (zval[i - 1][jc][1] + zval[i][jc][1]);

    double flux = 0, store = 0;
    columnSums(c0, conc, flux, store);
    L.sdefc = SedimentDensity * dt * flux;
    if (i == blk.istart) L.sdefc += FractionInflowMass[1];
    if (i == blk.iend) L.sdefc -= FractionOutflowMass[1];
    L.sdefv = SedimentDensity * dt * store;
    L.bedChange = Bbedchange ? Bbedchange[1][b] : 0;
    L.bedMove = Bedmove ? Bedmove[b] : 0;
    L.sdefb = L.bedChange * Barea[b] * Freal(26) * WaterDensity * SedimentDensity;
    L.sdef = L.sdefb - L.sdefc + L.sdefv;
    L.upflux = (Bupflux ? Bupflux[1][b] : 0) * Freal(11) * dt;
    L.downflux = valueAt(conc, c0) * FallVelocity[1] * Barea[b] * Freal(11) * WaterDensity * dt;
    if (Fint(277) == 2 && Bdefect) Bdefect[b] = L.sdef;
    return L;
}
}  // namespace

void writeProfiles() {
    if (NoBlocks < 1 || !zval || !Xgrid || !Surfaces || !pointbed || checkBlockBounds(BlockTable[1]) != 0) {
        logPrintf("Warning: no block 1 grid, no profiles file\n");
        return;
    }
    FileWriteScope writing;
    CNumericScope numbers;
    OutputFile out("profiles", "w");
    std::FILE* f = out.get();
    if (!f) fatalLog(-5, "Can not open profiles file\n\n");
    std::fprintf(f,
                 "X, LB, zval[1], wl, LB+BSed[0], sdef [kg], sdefc [kg], sdefv [kg], sdefb [kg], bech [m], bmove "
                 "[m], time = %lf sec\n\n",
                 stimet);
    const BlockRecord& blk = BlockTable[1];
    const int jc = (blk.jstart + blk.jend) / 2;
    double sdef = 0, sdefc = 0, sdefv = 0, sdefb = 0, deltaSum = 0, deltaMax = 0, upflux = 0, downflux = 0;
    int maxLine = 0;
    for (int i = blk.istart; i <= blk.iend; ++i) {
        const LineBudget L = lineBudget(i, jc, blk);
        const double x = 0.5 * (Xgrid[i - 1][jc] + Xgrid[i][jc]);
        std::fprintf(f, "%lf %lf %lf %lf %lf %lf %lf\n", x, L.sdef, L.sdefc, L.sdefv, L.sdefb, L.bedChange,
                     L.bedMove);
        sdef += L.sdef;
        sdefc += L.sdefc;
        sdefv += L.sdefv;
        sdefb += L.sdefb;
        deltaSum += std::fabs(L.delta);
        if (std::fabs(L.delta) > std::fabs(deltaMax)) {
            deltaMax = L.delta;
            maxLine = i;
        }
        upflux += L.upflux;
        downflux += L.downflux;
    }
    std::fprintf(f, "Deltasum = %lf, deltamax[%d] = %lf\n", deltaSum / (blk.iend - blk.istart + 1), maxLine,
                 deltaMax);
    std::fprintf(f, "Total defect: %lf kg, Flux defect: %lf kg, Time change: %lf kg, Bed change: %lf kg\n", sdef,
                 sdefc, sdefv, sdefb);
    std::fprintf(f, "Bupflux = %lf kg, downflux = %lf kg, difference: %lf kg.\n", upflux, downflux,
                 downflux - upflux);
    out.close();
}

// ---- vertical profiles ---------------------------------------------------

namespace {
constexpr int ProfileJ = 2;  // the profile column lies on the first grid line in j

bool profilesExist() { return ProfileZ && ProfileU && ProfileV && ProfileW && ProfileK && ProfileEps && ProfileConc; }

// Places the levels of point p from the bed to the surface of its column and
// clears its sums; a point beyond the grid lines gets no profile.
void placeLevels(int p) {
    const double x = InterpolX[p];
    ProfileLine[p] = 0;
    for (int i = 2; i <= ni; ++i)
        if (Xgrid[i - 1][ProfileJ] < x && x <= Xgrid[i][ProfileJ]) {
            ProfileLine[p] = i;
            break;
        }
    const int i = ProfileLine[p];
    if (i == 0) return;
    const double zb = 0.5 * (zval[i - 1][ProfileJ][1] + zval[i][ProfileJ][1]);
    const double zs = zval[i][ProfileJ][nk];
    for (int k = 0; k < ProfileLevels; ++k) {
        ProfileZ[p][k] = zb + k * (zs - zb) / (ProfileLevels - 1);
        ProfileU[p][k] = ProfileV[p][k] = ProfileW[p][k] = ProfileK[p][k] = ProfileEps[p][k] = 0;
        for (int s = 0; s <= nfractions; ++s) ProfileConc[p][k][s] = 0;
    }
}

// Adds to level k of point p the values between the centres of c and the cell t above it.
void addLevel(int p, int k, int c, int t) {
    const double z = ProfileZ[p][k], zc = Czcenter[c], zt = Czcenter[t];
    const double s = (z - zc) / ((zt - z) + (z - zc));
    auto between = [&](const double* v) { return (1 - s) * v[c] + s * v[t]; };
    ProfileU[p][k] += between(Cxvel);
    ProfileV[p][k] += between(Cyvel);
    ProfileW[p][k] += between(Czvel);
    ProfileK[p][k] += between(Ckinen);
    ProfileEps[p][k] += between(Cepsilon);
    double* conc = ProfileConc[p][k];
    for (int size = 0; size <= nfractions; ++size) conc[size] += between(Cconc[size]);
}

// Whether the centres of the column from c0 up rise from cell to cell.
bool centresRise(int c0) {
    int steps = 0;
    for (int c = c0; isCell(c) && isCell(Ccellt[c]) && steps < NoCells; c = Ccellt[c], ++steps)
        if (!(Czcenter[Ccellt[c]] > Czcenter[c])) return false;
    return true;
}

// Adds every level that lies strictly between two neighbouring centres of the
// column from c0 up. Where the centres rise, one walk with the levels advancing
// in ascending order; otherwise one walk per level (the same sums).
void sampleColumn(int p, int c0) {
    if (!centresRise(c0)) {
        for (int k = 0; k < ProfileLevels; ++k) {
            const double z = ProfileZ[p][k];
            int steps = 0;
            for (int c = c0; isCell(c) && isCell(Ccellt[c]) && steps < NoCells; c = Ccellt[c], ++steps)
                if (Czcenter[c] < z && z < Czcenter[Ccellt[c]]) addLevel(p, k, c, Ccellt[c]);
        }
        return;
    }
    const bool ascending = ProfileZ[p][ProfileLevels - 1] >= ProfileZ[p][0];
    auto levelAt = [&](int n) { return ascending ? n : ProfileLevels - 1 - n; };
    int n = 0, steps = 0;
    for (int c = c0; isCell(c) && isCell(Ccellt[c]) && steps < NoCells; c = Ccellt[c], ++steps) {
        const int t = Ccellt[c];
        while (n < ProfileLevels && ProfileZ[p][levelAt(n)] <= Czcenter[c]) ++n;
        for (; n < ProfileLevels && ProfileZ[p][levelAt(n)] < Czcenter[t]; ++n) addLevel(p, levelAt(n), c, t);
    }
}
}  // namespace

void accumulateProfiles() {
    if (!profilesExist() || !zval || !Xgrid || !Czcenter || !Ccellt) return;
    if (ProfileSamples == 0) {
        if (NoInterpolPoints.load() == -1) readInterpol();
        const int points = std::min(std::max(0, NoInterpolPoints.load()), ProfilePoints);
        for (int p = 0; p < points; ++p) placeLevels(p);
    }
    ++ProfileSamples;
    const int all = std::max(0, NoInterpolPoints.load());
    if (all > ProfilePoints && !InterpolProfileWarned) {
        logPrintf("Warning: only the first 4 interpol points get vertical profiles\n");
        InterpolProfileWarned = 1;
    }
    const int points = std::min(all, ProfilePoints);
    for (int p = 0; p < points; ++p) {
        const int i = ProfileLine[p];
        if (i < 2 || i > ni) continue;
        sampleColumn(p, columnBottom(i, ProfileJ));
    }
}
