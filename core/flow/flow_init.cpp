#include "core/flow/flow_init.h"

#include <cmath>
#include <string>

#include "core/flow/column_pairs.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/per_face_wall_laws.h"
#include "core/flow/pressure_group_sources.h"
#include "core/flow/section_discharge.h"
#include "core/flow/wind.h"
#include "core/grid/metric.h"
#include "core/input/roughness_files.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/bed_roughness.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"


namespace {

constexpr int LastRecord = NoDischargeGroups - 1;

int listLength(const DischargeGroup& d) {
    const int n = __atomic_load_n(&d.surfno, __ATOMIC_RELAXED);
    return n < 0 ? 0 : (n > MaxGroupFaces ? MaxGroupFaces : n);
}

bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }
bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The running values of the inflow turbulence and the residual scales.
struct Scales {
    double k0, e0;  // inflow (and initial) k and epsilon
    double E;       // continuity scale (kg/s)
    double M;       // momentum scale
};

// 1. Face area of every record with a discharge.
void groupAreas() {
    for (int g = 0; g <= LastRecord; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        if (!(std::fabs(d.discharge) > 1e-20)) continue;
        const int n = listLength(d);
        double area = 0.0;
        for (int q = 0; q < n; ++q)
            if (isFace(d.surflist[q])) area += Fareas[d.surflist[q]];
        d.area = area;
    }
}

// 2. Inflow turbulence of the groups and the first residual scales.
void inflowTurbulence(Scales& s) {
    const bool fromVelocity = Fint(200, 1) == 0;
    if (Fint(308) == 0) {
        s.E = 10.0;
        s.M = 0.1;
        for (int g = 0; g <= LastRecord; ++g) {
            DischargeGroup& d = DischargeGroups[g];
            const double Q = std::fabs(d.discharge);
            if (d.inflow != 1 || !(Q > 1e-20)) continue;
            s.E += Q;
            const double u = 0.001 * Q / (d.area + 1e-5);
            s.M += Q * u;
            if (fromVelocity) {
                s.k0 = std::fmax(0.0025 * u * u, 1e-6);
                s.e0 = 0.8 * s.k0 * std::sqrt(s.k0 / (d.area + 1e-10));
            }
            d.kinflow = s.k0;
            d.epsinflow = s.e0;
            ResidualScale[5] = s.E * s.k0;
            ResidualScale[6] = s.E * s.e0;
        }
        return;
    }
    // Partitioned run: group 1 sets the scales.
    DischargeGroup& d = DischargeGroups[1];
    s.E = s.M = d.discharge;
    if (fromVelocity) s.k0 = s.e0 = 0.01;
    d.kinflow = s.k0;
    d.epsinflow = s.e0;
    ResidualScale[5] = s.E * s.k0;
    ResidualScale[6] = s.E * s.e0;
}

// 3. Wind on the water surface (F 52).
void windScales(Scales& s) {
    const double uw = Freal(52, 1);
    if (!(uw > 1e-10)) return;
    double S = 0.0;
    for (int c = 1; c <= NoCells; ++c)
        if (Ccellt[c] == 0 && isFace(Csurft[c])) S += Fareas[Csurft[c]];
    const bool fromWind = Fint(200, 1) == 0;
    if (uw > 1e-5) {
        // The wind's force on the surface, as the momentum equations get it
        // (0.16 Pa at 10 m/s). uw^2 S in its place is some 600 times more: it
        // loosened the momentum test as much and the continuity test so far
        // that a wind-driven basin reported convergence with a continuity
        // defect of three quarters of the scale that should have held it.
        const double W = windSurfaceStress(stimet) * S;
        s.M += W;
        s.E += 0.1 * W;
        if (fromWind) {
            s.k0 = 0.0033333 * std::pow(std::fabs(uw), 2.5) * 1.2 * 0.5 * 0.001;
            // The half height of cell 1 stands for the depth of the wind layer.
            // epsilon = C_mu^0.75 k^1.5 / (kappa y): with k^0.5 in place of
            // k^1.5 the start epsilon was 1 / k0 times too large (1600 times at
            // 10 m/s), the start eddy viscosity fell below the molecular one,
            // and the first iterations from rest let the wind drive the top
            // cells to metres per second.
            s.e0 = 0.164317 * s.k0 * std::sqrt(s.k0) * 2.5 / ((NoCells >= 1 ? Ckdist[1] : 0.0) + 1e-20);
        }
        ResidualScale[5] = s.E * s.k0;
        ResidualScale[6] = s.E * s.e0;
        return;
    }
    const double W = 1e-4 * S;
    s.M += W;
    s.E += 0.1 * W;
    if (fromWind) {
        s.k0 = 1.9999800000000003e-11;
        s.e0 = 3.599928000360001e-17;
    }
    ResidualScale[5] = ResidualScale[6] = 1e-4 * s.E;
}

// A K 3 value strictly inside (low, 2), else low.
double bounded(double v, double low) { return v > low && v < 2.0 ? v : low; }

// 4. Working relaxation factors.
void relaxationFactors() {
    VelocityRelaxation = bounded(Kreal(3, 1), 0.001);
    InvRelaxU = 1.0 / VelocityRelaxation;
    PressureRelaxation = bounded(Kreal(3, 4), 0.001);
    KinenRelaxation = bounded(Kreal(3, 5), 0.01);
    EpsilonRelaxation = bounded(Kreal(3, 6), 0.01);
}

// Walks down the column from c: each cell gets 9810 times the depth of its
// centre below the top of c (added to, or replacing, its pressure).
void hydrostaticColumn(int c, bool add) {
    double s = 0.0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellb[c]) {
        s += Ckdist[c];
        Cpres[c] = (add ? Cpres[c] : 0.0) + 9810.0 * s;
        s += Ckdist[c];
    }
}

// F 236: the cells of block b at the top of its part of a column start the
// walk, which adds the weight of the block's water to every cell below.
void blockHydrostatic(int b) {
    if (b > NoBlocks) return;
    const BlockRecord& r = BlockTable[b];
    const int first = r.cellstart < 1 ? 1 : r.cellstart, last = r.cellend > NoCells ? NoCells : r.cellend;
    for (int c = first; c <= last; ++c)
        if (Ccellt[c] < r.cellstart) hydrostaticColumn(c, true);
}

// 6. Initial fields of the first flow run.
void initialFields(const Scales& s) {
    const double* conc0 = Cconc ? Cconc[0] : nullptr;
    if (G18Count <= 0) {
        const bool strat = Fint(71) == 5 && Cstratfactor;
        for (int c = 0; c <= NoCells; ++c) {
            CinvAp[c] = Cpres[c] = Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            if (conc0) Cconc[0][c] = 0.0;
            Ckinen[c] = s.k0;
            Cepsilon[c] = s.e0;
            if (strat) Cstratfactor[c] = 1.0;
        }
    }
    if (Fint(181) > 0)
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellt[c] == 0) hydrostaticColumn(c, false);
    if (Fint(236, 1) > 1 && NoBlocks >= 2 && BlockTable[2].slide > 0) blockHydrostatic(2);
    else if (Fint(236, 1) == 1) blockHydrostatic(1);
    if (G18Count > 0) {
        const double* v = G18List[G18Count < MaxG18 ? G18Count : MaxG18].value;
        for (int c = 0; c <= NoCells; ++c) {
            CinvAp[c] = 0.0;
            Cxvel[c] = v[0];
            Cyvel[c] = v[1];
            Czvel[c] = v[2];
            Ckinen[c] = v[4];
            Cepsilon[c] = v[5];
            if (conc0) Cconc[0][c] = 0.0;
            if (v[3] > 0.0) Cpres[c] = v[3];
        }
    }
}

// Value of a profile (levels from the top down) at level z: linear between
// the two levels around z; above the first level its value, below the last
// level (or where the levels do not bracket z) the last value.
double profileValue(const ProfilePoint* p, int n, double z) {
    for (int j = 1; j < n; ++j)
        if (p[j - 1].coordinate > z && z >= p[j].coordinate) {
            const double C = (p[j - 1].coordinate - z) / (p[j - 1].coordinate - p[j].coordinate + 1e-20);
            return p[j].value * C + p[j - 1].value * (1.0 - C);
        }
    return z >= p[0].coordinate ? p[0].value : p[n - 1].value;
}

void setProfile(double* field, const ProfilePoint* p, int n) {
    if (!field || n < 1) return;
    for (int c = 1; c <= NoCells; ++c) field[c] = profileValue(p, n, Czcenter[c]);
}

// 10. Initial temperature and constituent profiles.
void profiles() {
    const int variables = Cwq ? Fint(50) : 0;
    const bool temperature = Fint(67) == 1 && variables > 0;
    const int f69 = Fint(69, 7);
    if (temperature && Gint(40) > 0 && f69 == 0)
        setProfile(Cwq[0], G40Points, Gint(40) < MaxProfilePoints ? Gint(40) : MaxProfilePoints);
    for (int r = 0; Cwq && r < G41Count && r < MaxG41; ++r) {
        const G41Record& g = G41List[r];
        const int n = g.n < MaxProfilePoints ? g.n : MaxProfilePoints;
        setProfile(Cwq[g.variable], g.point, n);
        if (Freal(17) > 1e-8 && Ccomp) setProfile(Ccomp[g.variable], g.point, n);
    }
    if (!temperature) return;
    if (f69 == 1) {
        for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
            const BlockRecord& r = BlockTable[b];
            const int half = r.cellstart + (r.cellend - r.cellstart) / 2;
            for (int c = r.cellstart < 1 ? 1 : r.cellstart; c <= r.cellend && c <= NoCells; ++c)
                Cwq[0][c] = c <= half ? 10.0 : 20.0;
        }
    } else if (f69 == 2) {
        const double level = Wreal(1, 3);
        for (int c = 1; c <= NoCells; ++c) Cwq[0][c] = Czcenter[c] >= level - 2.0 ? 20.0 : 10.0;
    }
}

// The lowest cell of grid column (i, j); 0 for a dry column.
int lowestCell(int i, int j) {
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}

// The depth-averaged layer (F 68 1 and 3) drives the flow of the 3D columns
// below it: each of its cells takes the bed roughness of its column's bottom
// cell. With the layer at the flow's roughness (Strickler 32: 0.288 m) over a
// bed that follows the bed forms (F 90 4: about a millimetre) the layer's
// surface slope drove the 3D flow over a bed 240 times smoother, and the
// sand load came out 2 to 100 times the 3D flow's.
void layerOnColumnBeds() {
    forColumnPairs([](int top, int cell2D) {
        int c = top;
        for (int steps = 0; isCell(Ccellb[c]) && steps < NoCells; ++steps) c = Ccellb[c];
        Croughness[cell2D] = Croughness[c];
    });
}

// 11. Roughness of every cell.
void roughness() {
    double r = Freal(16);
    if (r < 0.0) r = std::pow(26.0 / Wreal(1, 1), 6.0);
    r = std::fmax(r, MinBedRoughness);
    Freal(16) = r;
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = r;

    // The bed's own roughness (F 90 2 to 6), as the bed-form rules or a bed
    // file left it: one that is not a number is not taken, one below the
    // least roughness is raised to it.
    const int f90 = Fint(90);
    if (FlowInitialized != 0 && f90 >= 2 && f90 <= 6 && Broughness && Bcellb)
        for (int b = BedCellFirst < 1 ? 1 : BedCellFirst; b <= BedCellLast && b <= NoBedCells; ++b)
            if (Broughness[b] > 1e-10 && std::isfinite(Broughness[b]) && isCell(Bcellb[b]))
                Croughness[Bcellb[b]] = std::fmax(Broughness[b], MinBedRoughness);

    if (!zval) return;
    // A grid that no letter made (the grid editor's) has had no "bedrough"
    // read: the columns would hold a roughness of 0.
    if (f90 == 1 && roughnessij && ColumnRoughnessSet == 0) readBedrough();
    if (f90 == 1 && roughnessij)
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj; ++j) {
                const int c = lowestCell(i, j);
                if (!c) continue;
                Croughness[c] = roughnessij[i][j];
                const int b = Cbedcell ? Cbedcell[c] : 0;
                if (Broughness && b >= 1 && b <= NoBedCells) Broughness[b] = roughnessij[i][j];
            }
    layerOnColumnBeds();

    const int levels = Fint(152);
    if (levels <= 0 || !F152list) return;
    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j) {
            const int c = lowestCell(i, j);
            const int coarse = c ? F152list[c][0] : 0;
            if (coarse >= 1 && coarse <= MaxCeller) Croughness[coarse] = Croughness[c];
        }
    // Deeper levels: each coarse cell the mean of the cells it is made of.
    const int first = NoBlocks - levels + 2;
    if (levels <= 2 || first < 1 || first > NoBlocks || first > MaxBlocks) return;
    for (int c = BlockTable[first].cellstart < 1 ? 1 : BlockTable[first].cellstart; c <= NoCells; ++c) {
        double sum = 0.0;
        int parts = 0;
        for (int k = 1; k <= 4; ++k) {
            const int part = F152list[c][k];
            if (part >= 1 && part <= MaxCeller) {
                sum += Croughness[part];
                ++parts;
            }
        }
        if (parts > 0) Croughness[c] = sum / parts;
    }
}

// 12. The F 143 column fields of every grid block.
void f143Fields() {
    ItersSinceSurfaceUpdate = 0;
    if (!f143mark || !f143count || !f143flag || !f143level || !f143value) return;
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind != 0) continue;
        const int i0 = r.istart < 0 ? 0 : r.istart, i1 = r.iend > ni + 1 ? ni + 1 : r.iend;
        const int j0 = r.jstart < 0 ? 0 : r.jstart, j1 = r.jend > nj + 1 ? nj + 1 : r.jend;
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                f143mark[i][j] = f143count[i][j] = f143flag[i][j] = 0;
                f143level[i][j] = f143value[i][j] = 0.0;
            }
    }
}

// A G 41 profile must name one of the F 50 water-quality variables.
void checkProfiles() {
    for (int r = 0; r < G41Count && r < MaxG41; ++r) {
        const int k = G41List[r].variable;
        if (k < 0 || k >= Fint(50))
            fatalLog(1, "Input error for G 41 in control: variable %d, but F 50 gives %d water quality variables\n",
                     k, Fint(50));
    }
}

// K 5 values 10 to 12 ask for the multigrid correction before the solver,
// which only acts with F 168 levels: said once at the start of a run, so a
// switched-off correction is not taken for one that failed to help.
void noteSwitchedOffMultigrid(LogScope& log) {
    if (Fint(168) > 0) return;
    std::string equations;
    for (int eq = 1; eq <= 6; ++eq) {
        const int k5 = Kint(5, eq);
        if (k5 >= 10 && k5 <= 12) equations += " " + std::to_string(eq);
    }
    if (equations.empty()) return;
    log.printf("Warning: K 5 asks for the multigrid correction of equation(s)%s, but F 168 %d gives no multigrid "
               "levels: no multigrid correction is made\n",
               equations.c_str(), Fint(168));
}

}  // namespace

int initFlow() {
    checkProfiles();
    resetPressureGroupSourceNotes();
    resetPerFaceWallLawNote();
    resetSectionDischargeNote();
    LogScope log;

    // Without the grid's arrays only the scales and factors can be set.
    const bool grid = CinvAp && Cpres && Cxvel && Cyvel && Czvel && Ckinen && Cepsilon && Croughness && Ckdist &&
                      Czcenter && Ccellt && Ccellb && Csurft && Fareas && Fflux;
    Scales s{Freal(200, 2), Freal(200, 3), 10.0, 0.1};
    if (DischargeGroups && grid) {
        groupAreas();
        inflowTurbulence(s);
    }
    if (grid) windScales(s);
    relaxationFactors();

    const bool first = FlowInitialized == 0;
    if (first) {
        log.printf("Relaxation: %lf %lf %lf %lf\n", VelocityRelaxation, PressureRelaxation, KinenRelaxation,
                   EpsilonRelaxation);
        if (Fint(206) > 0 && Fletter(1) == 'D') {
            log.printf("OpenMP G 50");
            for (int p = 1; p <= 10; ++p) log.printf(" %d", Gint(50, p));
            log.printf("\n");
        }
        noteSwitchedOffMultigrid(log);
        if (grid) initialFields(s);
    }

    if (Fint(200, 1) == 2) {
        ResidualScale[5] = Freal(200, 2);
        ResidualScale[6] = Freal(200, 3);
        s.M = Freal(200, 4);
        s.E = Freal(200, 5);
    }
    ResidualScale[1] = ResidualScale[2] = ResidualScale[3] = s.M;
    ResidualScale[4] = s.E;
    BlockTable[0].cellstart = 1;
    BlockTable[0].cellend = NoCells;

    if (grid) {
        if (first)
            for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        profiles();
        roughness();
    }
    if (Fint(143) > 0 && first) f143Fields();
    if (first) GridRegenerated = 0;
    return 0;
}

void startFlowFields() {
    metric();
    initFlow();
    if (FlowInitialized == 0) {
        dischargeBoundary();
        faceFluxes(FaceFirst, FaceLast);
    }
    FlowInitialized = 1;
}
