// The level equations of the surface update (F 36 4, 7/9, 8, 21), the outflow
// relation, the friction level flux and the section levels of F 343 4, on a
// box of 3 x 3 two-cell columns (2 m along x, 1 m across, 1 m deep over a bed
// at 0). Block 1 has the columns i 2..4, j 2..4; the centre column is (3, 3).
// Expected coefficients were worked out by hand from the equations.
#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/column_level_equations.h"
#include "core/surface/surface_level_equations.h"
#include "core/surface/surface_log.h"
#include "core/surface/surface_update.h"
#include "core/surface/weir_factors.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <string>

namespace {
namespace surface_level_equations_test {

namespace {

// Diagonal value of a pinned row. Against 1e20 the neighbour weights vanish, so the row solves to
// Csource / Cap, and the tests read a pinned level change as Csource / Pin.
constexpr double Pin = 1e20;

// Fixture for the level equations, which work on global arrays. A test calls build first, then
// sets velocities and top-cell pressures, then assembles. The row of a column is read at its
// lowest cell, while the pressures and face fluxes that feed method 4 are set at its top cell.
class LevelEquationTest : public CaseFolderTest {
protected:
    // The box last built. bottom, top, forColumns and endGroup take their ranges from it, so they
    // hold only after build.
    BoxGridShape spec;

    void SetUp() override {
        CaseFolderTest::SetUp();
        resetSurfaceLog();
        resetSurfaceNotes();
        WeirFactor = 1.0;
        WeirSlopeFactor = 1.0;
        PressureCorrectionThreshold = 0;
    }

    // Builds the box and puts the globals in a known state: F 36 4, a flat surface at 1 m and the
    // reference column (2, 2). A test of another method has to set Fint(36) after this call,
    // because build sets it back to 4.
    void build(int nx = 3, int ny = 3, int nz = 2, double dx = 2.0) {
        spec.nx1 = nx;
        spec.ny = ny;
        spec.nz = nz;
        spec.dx = dx;
        spec.dy = 1.0;
        // The depth stays 1 m whatever the layer count: two layers are 0.5 m thick, one layer is 1
        // m thick.
        spec.dz = 1.0 / nz;
        Freal(17) = 10;
        Fint(36) = 8;    // the corner coefficients exist
        Fint(153) = 1;   // the pressure-correction residuals exist
        Fint(233) = 6;   // the column pressures exist
        Fint(65, 4) = 2; // the nested-block pins exist
        // The options above have to be set before this call, since they decide which arrays exist.
        // F 36 and F 233 go back to plain values just after it, while the arrays stay.
        buildBoxGrid(spec);
        Fint(36) = 4;
        Fint(233) = 0;
        G26Flag[1] = 1;
        Fint(37) = 1;  // no grid rebuild under the new levels
        iPres = 2;
        jPres = 2;
        // The reference level equals the starting surface, so a pinned column asks for no change
        // until a test moves GlobZRef.
        GlobZRef = 1.0;
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) {
                zval[i][j][nk] = zval[i][j][nk + 1] = 1.0;
                markij[i][j] = 1;
            }
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.03;
        ensureDischargeGroups();
    }

    // Grid indices of the columns start at 2 while boxCell counts from 0, hence the shift:
    // bottom(3, 3) is box column (1, 1). In a box of one layer bottom and top give the same cell.
    int bottom(int i, int j) const { return boxCell(spec, i - 2, j - 2, 0); }
    int top(int i, int j) const { return boxCell(spec, i - 2, j - 2, spec.nz - 1); }
    bool logHas(const std::string& t) const { return log().find(t) != std::string::npos; }
    int logCount(const std::string& t) const {
        const std::string l = log();
        int n = 0;
        // The search goes on one character past each hit, so the scan ends at npos and overlapping
        // hits would count too.
        for (std::size_t p = l.find(t); p != std::string::npos; p = l.find(t, p + 1)) ++n;
        return n;
    }

    // Every column's lower cells get (ub, vb), its top cell (ut, vt).
    void velocities(double ub, double vb, double ut, double vt) {
        for (int c = 1; c <= NoCells; ++c) {
            // A cell with no cell above it is the top one. In a box of one layer each cell is a
            // top cell, so ub and vb have no effect there.
            const bool isTop = Ccellt[c] == 0;
            Cxvel[c] = isTop ? ut : ub;
            Cyvel[c] = isTop ? vt : vb;
        }
    }
    template <typename F>
    void forColumns(F&& f) {
        for (int i = 2; i < 2 + spec.nx1; ++i)
            for (int j = 2; j < 2 + spec.ny; ++j) f(i, j);
    }
    // A group of the faces on the east (or west) end of the box: the lowest
    // cells' faces and, to be left alone, the top cells' faces.
    void endGroup(int g, bool east) {
        DischargeGroup& d = DischargeGroups[g];
        // The group is emptied first, because surfno is the fill position: a second call would
        // otherwise append to the old list.
        d = DischargeGroup{};
        // The last column of the box is 1 + nx1, so 4 for three columns, and the first is 2. With
        // three rows the list gets six faces, lowest and top in turn.
        const int i = east ? 1 + spec.nx1 : 2;
        for (int j = 2; j < 2 + spec.ny; ++j) {
            d.surflist[d.surfno++] = east ? Csurfe[bottom(i, j)] : Csurfw[bottom(i, j)];
            d.surflist[d.surfno++] = east ? Csurfe[top(i, j)] : Csurfw[top(i, j)];
        }
    }
};

}  // namespace

// --- F 36 4 ----------------------------------------------------------------

TEST_F(LevelEquationTest, Method4CoefficientsAtTheCentreColumn) {
    build();
    // Top-cell pressures: the head falls 1.5 m per column towards the east
    // (4 m in the steep cases) and rises 1.2 m per column towards the north.
    struct Case {
        // One row per option. The fields up to f322 go into the F data sets, the rest shape the
        // flow and pressure field, and what a row leaves at 0 or false keeps the plain setting.
        const char* name;
        int f438;
        double f406;
        bool still;
        int f246a, f246b, f431;
        double x431;
        int f422, f427;
        double d0;
        int f322;
        bool steep, faceFluxes;
        char unmarked;  // side whose neighbour column has markij 0
        bool residuals;
        double threshold;
        double expected[6];  // Cap, Caw, Cas, Cae, Can, Csource
    };
    // Cap is the sum of the side weights, and each side adds its weight times the head of the
    // centre less that of the neighbour. For F 438 0 that is 1.47781 + 7.26905 = 8.74686, and
    // 7.26905 x -1.5 + 1.47781 x 1.2 = -9.13020. F 431 1 adds 5 to each side: Cap grows by 20,
    // while the source stays because opposite heads cancel. F 427 1 scales the heads by 0.45,
    // giving -4.10859, and F 427 2 drops the unmarked east side, leaving 1.77337.
    const Case cases[] = {
        {"F 438 0", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
        {"F 438 1", 1, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {7.41241153012, 0, 0, 7.41241153012, 0, -11.1186172952}},
        {"F 438 2", 2, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 0, false, true, ' ', false, 0, {6.38778131153, 4.24852087435, 0, 0, 2.13926043718, 3.80566878692}},
        {"F 431 1", 0, 0, false, 0, 0, 1, 0.1, 0, 0, -0.001, 0, false, false, ' ', false, 0, {28.7468601037, 5, 6.47781001729, 12.2690500864, 5, -9.1302031089}},
        {"F 422 1", 0, 0, false, 0, 0, 0, 0, 1, 0, -0.001, 0, false, false, ' ', false, 0, {7.66850259075, 0, 2.21671502593, 5.45178756482, 0, -5.51762331612}},
        {"F 427 1", 0, 0, false, 0, 0, 0, 0, 0, 1, 0.8, 0, false, false, ' ', false, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, -4.10859139901}},
        {"F 427 2", 0, 0, false, 0, 0, 0, 0, 0, 2, -0.001, 0, false, false, 'e', false, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, 1.77337202074}},
        {"F 427 3", 0, 0, false, 0, 0, 0, 0, 0, 3, 0.8, 0, false, false, 's', false, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, -4.90660880834}},
        {"F 427 4", 0, 0, false, 0, 0, 0, 0, 0, 4, -0.001, 0, false, false, ' ', true, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, 1.77337202074}},
        {"F 427 5", 0, 0, false, 0, 0, 0, 0, 0, 5, -0.001, 0, false, false, ' ', true, 0.005, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, 1.77337202074}},
        {"F 246 1", 0, 0.5, false, 1, 0, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {10.7468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -9.0302031089}},
        {"F 246 2", 0, 0.5, false, 2, 0, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {10.7468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -5.14567806569}},
        {"F 246 5", 0, 0.5, false, 5, 0, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {10.7468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -9.08117407512}},
        {"F 246 6", 0, 0.5, false, 6, 0, 0, 0, 0, 0, -0.001, 0, true, false, ' ', false, 0, {10.7468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -10.6482650569}},
        {"F 246 7", 0, 0.5, false, 7, 0, 0, 0, 0, 0, -0.001, 0, true, false, ' ', false, 0, {10.7468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -10.6482650569}},
        {"F 246 8", 0, 0.5, false, 8, 0, 0, 0, 0, 0, -0.001, 0, true, false, ' ', false, 0, {10.8468601037, 0.5, 1.97781001729, 7.76905008643, 0.5, -10.6482650569}},
        {"F 246b 2", 0, 0, true, 0, 2, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {1, 0, 0, 0, 0, 0}},
        {"F 246b 4", 0, 0, true, 0, 4, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {1, 0, 0, 0, 0, -1}},
        {"F 246b 5", 0, 0, true, 0, 5, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {1, 0, 0, 0, 0, 0}},
        {"F 246b 7", 0, 0, false, 0, 7, 0, 0, 0, 0, -0.001, 0, false, false, ' ', false, 0, {8.74686010372, 0, 1.47781001729, 7.26905008643, 0, -9.0802031089}},
        {"F 322 1", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 1, false, false, ' ', false, 0, {8.88231719601, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
        {"F 322 4", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 4, false, false, ' ', false, 0, {9.2886884729, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
        {"F 322 5", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 5, false, false, ' ', false, 0, {9.74686010372, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
        {"F 322 6", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 6, false, false, ' ', false, 0, {8.88828145995, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
        {"F 322 7", 0, 0, false, 0, 0, 0, 0, 0, 0, -0.001, 7, false, false, ' ', false, 0, {8.84686010372, 0, 1.47781001729, 7.26905008643, 0, -9.1302031089}},
    };
    // Copied after build, so each row starts from the options build left. Restoring Params does
    // not touch the pressures, marks, fluxes, residuals or threshold, so the loop sets those again
    // itself.
    const CaseParameterTable defaults = Params;
    const int c0 = bottom(3, 3), c = top(3, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Params = defaults;
        Fint(438) = k.f438;
        Freal(406) = k.f406;
        Fint(246, 1) = k.f246a;
        Fint(246, 2) = k.f246b;
        Fint(431, 1) = k.f431;
        Freal(431, 2) = k.x431;
        Fint(422) = k.f422;
        Fint(427) = k.f427;
        Freal(94, 1) = k.d0;
        Fint(322, 1) = k.f322;
        PressureCorrectionThreshold = k.threshold;
        if (k.still) velocities(0, 0, 0, 0);
        else velocities(0.3, 0.1, 0.5, -0.1);
        const double fall = k.steep ? 4.0 : 1.5;
        forColumns([&](int i, int j) {
            Cpres[bottom(i, j)] = 0;
            // 9810 Pa is one metre of water. At the centre this is -1.5 m of head (-4 m when
            // steep), at the east neighbour 0, and at the south neighbour 1.2 m less than at the
            // centre.
            Cpres[top(i, j)] = 9810 * (-fall * (4 - i) + 1.2 * (j - 3));
            markij[i][j] = 1;
        });
        if (k.unmarked == 'e') markij[4][3] = 0;
        if (k.unmarked == 's') markij[3][2] = 0;
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0;
        if (k.faceFluxes) {
            // F 438 2 takes its sides from these fluxes and not from the velocities: water enters
            // through the west and the north face, and just those two have a weight in its row.
            Fflux[Csurfw[c]] = 100;
            Fflux[Csurfe[c]] = 200;
            Fflux[Csurfn[c]] = -50;
        }
        for (int n = 0; n <= NoCells; ++n) Cpres_res[n] = 0;
        if (k.residuals) {
            // Of the centre's neighbours only the east one has a residual as well, and the rows
            // with F 427 4 and 5 lose just the east flux.
            Cpres_res[c] = 0.004;
            Cpres_res[top(4, 3)] = 0.002;
        }

        surfaceEquation4();
        const double got[6] = {Cap[c0], Caw[c0], Cas[c0], Cae[c0], Can[c0], Csource[c0]};
        // The tolerance is part absolute and part relative, so it works for expected zeros as well
        // as for values near 30 that are written with twelve digits.
        for (int m = 0; m < 6; ++m) EXPECT_NEAR(got[m], k.expected[m], 1e-9 * (1 + std::fabs(k.expected[m]))) << m;
    }
}

// With F 246 1 set to 3 the source has to come from the friction slope in fast flow, and in slow
// flow too when the column has a single cell.
TEST_F(LevelEquationTest, Method4UsesTheFrictionFluxInFastFlow) {
    build();
    Fint(246, 1) = 3;
    velocities(4, 0, 4, 0);  // Fr 1.2771: only the upstream side weighs
    // A head of 1.5 m per column is there to be ignored: weighted by 1.2771 it would give a source
    // near 1.9 in size, not the 0.002 expected below.
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 9810 * 1.5 * (i - 4); });
    const int c0 = bottom(3, 3), c = top(3, 3);
    // The flux is in kg/s: 2000 / (1000 kg/m3 x 2 m2) = 1 m/s.
    Fflux[Csurfw[c]] = 2000;  // 1 m/s through the mean top area of 2 m2
    surfaceEquation4();
    // Strickler 26 / (0.33333 x 0.03)^(1/6) = 56.0154; friction slope
    // -1 / (M^2 x 0.5^1.33333) over 2 m, weighted by Fr.
    EXPECT_NEAR(Caw[c0], 1.277101713628202, 1e-12);
    EXPECT_NEAR(Cae[c0] + Cas[c0] + Can[c0], 0.0, 1e-12);
    EXPECT_NEAR(Cap[c0], 1.277101713628202, 1e-12);
    // The numbers: M^2 = 3137.7 and 0.5^1.33333 = 0.39685, so the slope is 1 / 1245.2 = 8.031e-4.
    // Over 2 m that is 1.6062e-3, and times the weight 1.2771 it gives 2.0512e-3.
    EXPECT_NEAR(Csource[c0], -0.002051223564996737, 1e-12);

    // A column of one cell takes the friction flux in slow flow too.
    resetCaseState();
    build(3, 3, 1);
    Fint(246, 1) = 3;
    // 0.5 m/s in 1 m of water is Fr 0.16, so here the weight lies on the downstream side, east,
    // instead of the west side of the fast case.
    velocities(0.5, 0, 0.5, 0);
    const int one = bottom(3, 3), east = bottom(4, 3);
    Fflux[Csurfe[one]] = 500;
    surfaceEquation4();
    const double M = 26 / std::pow(0.33333 * 0.03, 1.0 / 6);
    // The arguments are the neighbour, the cell itself, their common face, the sign of that side,
    // the distance and the Strickler value. The assembly must agree with a direct call of the same
    // function.
    const double q = frictionLevelFlux(east, one, Csurfe[one], 1, 2.0, M);
    EXPECT_NEAR(Csource[one], Cae[one] * q, 1e-12);
    EXPECT_GT(Cae[one], 1.0);
    // Without this the comparison above could pass as 0 = 0.
    EXPECT_NE(q, 0.0);
}

// A pinned row holds Pin on the diagonal and Pin times the wanted level change as source. The
// wanted level is measured from the column top at 1.0 m: 1.3 gives 0.3 and 0.8 gives -0.2.
TEST_F(LevelEquationTest, Method4PinsTheReferenceColumnAndGroups) {
    build();
    velocities(0.3, 0, 0.5, 0);
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 981 * (4 - i); });
    GlobZRef = 1.3;
    ZRef2 = 0.8;

    // The reference column (2, 2) against the top of its column.
    Cf[bottom(3, 3)] = 7;
    surfaceEquation4();
    EXPECT_EQ(Cap[bottom(2, 2)], Pin);
    EXPECT_NEAR(Csource[bottom(2, 2)] / Pin, 0.3, 1e-12);
    // The next column along the same edge must stay an ordinary row, so the pin is on one column
    // only.
    EXPECT_LT(Cap[bottom(2, 3)], 1e10);
    for (int n = 0; n <= NoCells; ++n) ASSERT_EQ(Cf[n], 0.0) << n;

    // The reference group at the east end to GlobZRef, the second one at the
    // west end to ZRef2; faces of upper cells are left alone.
    Gint(6, 3) = 3;
    Fint(250) = 4;
    endGroup(3, true);
    endGroup(4, false);
    for (const int f474 : {0, 1}) {
        SCOPED_TRACE(f474);
        Fint(474) = f474;
        surfaceEquation4();
        for (int j = 2; j <= 4; ++j) {
            EXPECT_EQ(Cap[bottom(4, j)], Pin);
            EXPECT_NEAR(Csource[bottom(4, j)] / Pin, 0.3, 1e-12);
            EXPECT_LT(Cap[top(4, j)], 1e10);
            EXPECT_EQ(Cap[bottom(2, j)], Pin);
            // This includes column (2, 2), which was pinned to 0.3 as the reference column above:
            // with the groups in use it follows ZRef2.
            EXPECT_NEAR(Csource[bottom(2, j)] / Pin, -0.2, 1e-12);
            // F 474 1 clears the source of the cell west of each group cell.
            if (f474 == 1) EXPECT_EQ(Csource[bottom(3, j)], 0.0);
            else EXPECT_GT(std::fabs(Csource[bottom(3, j)]), 0.01);
        }
    }
}

TEST_F(LevelEquationTest, Method4EdgeCases) {
    build();
    velocities(0.3, 0.1, 0.5, -0.1);
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 9810 * (-1.5 * (4 - i) + 1.2 * (j - 3)); });
    Freal(406) = 0.5;  // every side weighs

    // F 427 6 cuts every flux of a column at the block edge, none inside.
    surfaceEquation4();
    // The uncut values are kept first. The edge source has to be non-zero, or the cut to 0 below
    // would prove nothing.
    const double edge = Csource[bottom(2, 3)], centre = Csource[bottom(3, 3)];
    EXPECT_NE(edge, 0.0);
    Fint(427) = 6;
    surfaceEquation4();
    EXPECT_EQ(Csource[bottom(2, 3)], 0.0);
    EXPECT_EQ(Csource[bottom(4, 4)], 0.0);
    EXPECT_NEAR(Csource[bottom(3, 3)], centre, 1e-12);
    Fint(427) = 0;

    // An undefined F 438 works as 0 and says so once per run.
    const double cap0 = Cap[bottom(3, 3)];
    Fint(438) = 3;
    surfaceEquation4();
    surfaceEquation4();
    EXPECT_NEAR(Cap[bottom(3, 3)], cap0, 1e-12);
    EXPECT_NEAR(Csource[bottom(3, 3)], centre, 1e-12);
    // The text is searched with its line end, and two assemblies have run with the bad value, so a
    // count of 1 shows that the second one kept quiet.
    EXPECT_EQ(logCount("Warning: F 438 3 is not defined, 0 is used\n"), 1);
    Fint(438) = 0;

    // Columns outside the level blocks keep Cap 1e-4 and solve to 0.
    G26Flag[1] = 0;
    surfaceEquation4();
    EXPECT_EQ(Cap[bottom(3, 3)], 1e-4);
    EXPECT_EQ(Csource[bottom(3, 3)], 0.0);
}

// A box of one column has no side weights, so Cap and Csource show just what the options add on
// their own. Dividing by Cap must still work, hence the tiny floor under method 7.
TEST_F(LevelEquationTest, ColumnWithoutNeighboursKeepsItsDiagonalTerms) {
    build(1, 1, 2);
    iPres = 1;  // the reference column is dry: nothing is pinned
    jPres = 1;
    velocities(0.3, 0, 0.5, 0);
    Bfroude[1] = 0.5;
    const int c0 = bottom(2, 2);

    // With no sides left, each option shows alone: F 246 2 at 7 gives the source 0.05 and F 322 5
    // adds 1 to Cap, the same steps as in the table for the centre column.
    Fint(246, 2) = 7;
    Fint(322, 1) = 5;
    surfaceEquation4();
    EXPECT_NEAR(Cap[c0], 1.0, 1e-12);
    EXPECT_NEAR(Csource[c0], 0.05, 1e-12);
    EXPECT_EQ(Caw[c0] + Cae[c0] + Cas[c0] + Can[c0], 0.0);

    // Clears the whole data set, including its fourth value, the slope limit that
    // frictionLevelFlux reads, so that value is put back on the next line.
    Params.F[246] = DataSetValues{};
    Freal(246, 4) = 100;
    Fint(246, 2) = 4;
    Fint(322, 1) = 0;
    Fint(36) = 7;
    surfaceEquation7();
    // Cap 1e-20 below 0.01: the column takes the depth of its Froude number.
    EXPECT_EQ(Cap[c0], 1.0);
    // 0.5^2 = 0.25, and its cube root 0.62996 is the depth in a column 1 m deep, so the surface
    // has to fall by 0.37004 m.
    EXPECT_NEAR(Csource[c0], std::pow(0.25, 0.3333333) - 1, 1e-9);
    Fint(246, 2) = 0;
    Fint(322, 1) = 2;
    surfaceEquation7();
    // F 322 2 adds 1 to the floor of 1e-20, so Cap no longer lies under 0.01 and the column keeps
    // its level with source 0.
    EXPECT_NEAR(Cap[c0], 1.0 + 1e-20, 1e-12);
    EXPECT_EQ(Csource[c0], 0.0);
}

// --- outflow relation, friction flux, section levels -------------------------

TEST_F(LevelEquationTest, OutflowLevelByOption) {
    build();
    const int c0 = bottom(3, 3);
    struct Case {
        int option;
        double phi;
        double expected[4];  // Fr 0.5, 0.95, 1.5, 2.5
    };
    // The third argument of outflowLevel is a speed of 2 m/s. Option 5 gives v^2 / 2g = 4 / 19.62
    // = 0.20387. Option 10 gives v^2 / 4g = 4 / 39.24 = 0.10194 on a flat bed, and a quarter of
    // that, 0.02548, already at Fr 0.95. The other options stay at 0 below Fr 1, and option 3
    // gives 0 throughout.
    const Case cases[] = {
        {0, 1.0, {0, 0, 0.237466657081, 0.120172281301}},
        {0, 0.8, {0, 0, 0.00938992533555, 0.00938992533555}},
        {2, 1.0, {0, 0, 4.905, 9.81}},
        {2, 0.8, {0, 0, 4.905, 9.81}},
        {5, 1.0, {0, 0, 0.203873598369, 0.203873598369}},
        {5, 0.8, {0, 0, 0.203873598369, 0.203873598369}},
        {9, 1.0, {0, 0, 0.237466657081, 0.120172281301}},
        {9, 0.8, {0, 0, 0.0123581456807, 0.0123581456807}},
        {10, 1.0, {0, 0.0254841997961, 0.101936799185, 0.101936799185}},
        {10, 0.8, {0, 0.00234748133388, 0.00938992533553, 0.00938992533553}},
        {11, 1.0, {0, 0, 0.149594619952, 0.0757037934125}},
        {11, 0.8, {0, 0, 0.00939015774866, 0.00939015774866}},
        {3, 1.0, {0, 0, 0, 0}},
        {3, 0.8, {0, 0, 0, 0}},
    };
    const double froude[4] = {0.5, 0.95, 1.5, 2.5};
    for (const Case& k : cases) {
        Fint(246, 3) = k.option;
        // phi is the vertical part of the bed normal: 1 is a flat bed, and 0.8 is a bed sloping at
        // about 37 degrees.
        Fvecz[Csurfb[c0]] = k.phi;
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(::testing::Message() << "F 246 " << k.option << " phi " << k.phi << " Fr " << froude[f]);
            EXPECT_NEAR(outflowLevel(c0, froude[f], 2.0), k.expected[f], 1e-9);
        }
    }
    // A bed normal that rounds above 1 reads as a flat bed, not as NaN.
    Fint(246, 3) = 10;
    Fvecz[Csurfb[c0]] = 1.0 + 1e-15;
    EXPECT_NEAR(outflowLevel(c0, 1.5, 2.0), 4.0 / 39.24, 1e-12);
    for (const int option : {0, 9, 11}) {
        Fint(246, 3) = option;
        // The same rounding at the other end, just below -1. Only a finite result is asked for,
        // because the level itself depends on the option.
        Fvecz[Csurfb[c0]] = -1.0 - 1e-15;
        EXPECT_TRUE(std::isfinite(outflowLevel(c0, 1.5, 2.0))) << option;
    }
}

// The flux is the friction slope, cut at the limit, times the distance, given the sign of the face
// flux and of the side. The rise of the neighbour's top is then taken off, and the limit does not
// apply to that part.
TEST_F(LevelEquationTest, FrictionLevelFluxIsTheLimitedFrictionSlopeMinusTheTopDifference) {
    build();
    const int c = top(3, 3), n = top(4, 3);
    Fflux[Csurfe[c]] = 2000;  // 1 m/s through the mean top area of 2 m2
    // Raises the east neighbour by 2 cm, the 0.02 that is subtracted in each expected value
    // whatever the flow direction.
    Czcenter[n] += 0.02;
    const double slope = 1 / (900 * std::pow(0.5, 1.33333));  // M 30, half heights 0.25 + 0.25
    struct Case {
        int sign;
        double flux, limit, expected;
    };
    // The slope is 1 / (900 x 0.39685) = 0.0028, so the first row gives 0.0056 - 0.02 = -0.0144.
    // With the limit 1e-4 the friction part falls to 0.0002 and the row gives -0.0198. Turning the
    // sign or the flux flips the friction part alone.
    const Case cases[] = {
        {1, 2000, 100, slope * 2 - 0.02},
        {-1, 2000, 100, -slope * 2 - 0.02},
        {1, -2000, 100, -slope * 2 - 0.02},
        {1, 2000, 1e-4, 1e-4 * 2 - 0.02},
        {-1, 2000, 1e-4, -1e-4 * 2 - 0.02},
    };
    for (const Case& k : cases) {
        Fflux[Csurfe[c]] = k.flux;
        Freal(246, 4) = k.limit;
        EXPECT_NEAR(frictionLevelFlux(n, c, Csurfe[c], k.sign, 2.0, 30), k.expected, 1e-12);
    }
}

// A section's change is the reference level plus the head difference to the next wet section
// downstream, less its own top. The last wet section has nothing to compare with and stays at 0.
TEST_F(LevelEquationTest, SectionLevelsFollowThePressureUpstream) {
    build();
    // 0.1 m more head per section upstream; section 2 stands 5 cm higher.
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 981 * (4 - i); });
    for (int j = 2; j <= 4; ++j) Czcenter[top(2, j)] += 0.05;
    struct Case {
        const char* name;
        double zref, w13, weir;
        int f477;
        int drySection;  // 0: none
        double expected[3];  // sections 2, 3, 4
    };
    // Section 2 stands at 1.05 m, so the first row gives 1.0 + 0.1 - 1.05 = 0.05. At zref -2000
    // the level w13 = 1.2 takes over and the same sum gives 0.25. With section 3 dry, section 2
    // looks on to section 4 and finds 0.2 m of head instead of 0.1. The weir factor 0.5 halves the
    // head only when F 477 is 1.
    const Case cases[] = {
        {"reference level", 1.0, 0, 1, 0, 0, {0.1 - 0.05, 0.1, 0}},
        {"initial level", -2000, 1.2, 1, 0, 0, {0.1 - 0.05 + 0.2, 0.1 + 0.2, 0}},
        {"weir slope", 1.0, 0, 0.5, 1, 0, {0.05 - 0.05, 0.05, 0}},
        {"weir slope unused", 1.0, 0, 0.5, 0, 0, {0.1 - 0.05, 0.1, 0}},
        {"dry middle section", 1.0, 0, 1, 0, 3, {0.2 - 0.05, 0, 0}},
        {"dry downstream section", 1.0, 0, 1, 0, 4, {0.1 - 0.05, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GlobZRef = k.zref;
        Wreal(1, 3) = k.w13;
        WeirSlopeFactor = k.weir;
        Fint(477) = k.f477;
        // Puts back the lowest cell of each column, since the row before may have dried a section.
        // A 0 in this place marks a dry column.
        for (int j = 2; j <= 4; ++j)
            for (int i = 2; i <= 4; ++i) zval[i][j][0] = bottom(i, j);
        if (k.drySection)
            for (int j = 2; j <= 4; ++j) zval[k.drySection][j][0] = 0;
        // Cleared for each row, so that a section which gets no level reads 0 and not the result
        // of the row before.
        for (int c = 0; c <= NoCells; ++c) Cf[c] = 0;
        sectionPressureLevels();
        for (int i = 2; i <= 4; ++i)
            for (int j = 2; j <= 4; ++j) {
                if (i == k.drySection) continue;
                EXPECT_NEAR(Cf[bottom(i, j)], k.expected[i - 2], 1e-12) << i << " " << j;
            }
        // Dry columns have cell index 0, so a write made for one of them would land in this slot.
        EXPECT_EQ(Cf[0], 0.0);
    }
    WeirSlopeFactor = 1.0;
}

// --- F 36 7 and 9 ------------------------------------------------------------

TEST_F(LevelEquationTest, Method7CoefficientsAtTheCentreColumn) {
    build();
    // Top pressures: 0.3 m more head per column westwards, 0.2 m southwards;
    // the lower cells carry 0.5 m more plus 500 Pa per column index i, which
    // is also the column pressure. The flow (0.3, 0.1) below and (0.5, 0.2)
    // at the top sums to (0.8, 0.3).
    struct Case {
        const char* name;
        int f36, f233, f246a, f246b, f246c;
        double froude, eastFroude, phi;
        int f283, f322, f405, f422;
        double f428;
        bool still;
        double expected[10];  // Cap, Csource, then N, NW, W, SW, S, SE, E, NE
    };
    // In the first row each neighbour adds its weight times the head difference: 0.73225 x 0.2 +
    // 1.39090 x 0.1 + 1.90266 x 0.3 + 2.01901 x 0.5 = 1.86585. At Fr 1.5 the weights move to the
    // upstream sides and sum to 1.48120. Target -5 then gives Cap x (Fr - 1) = 0.74060, with the
    // larger Froude number of the neighbour counting, and target -8 gives Cap x (Fr^2 - 1) =
    // 1.85151. On the sloping bed target -8 falls back to the pressure source, -0.45821.
    const Case cases[] = {
        {"F 233 0", 7, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.86584623168, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 1", 7, 1, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.59507243324, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 2", 7, 2, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 2.13662003013, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 3", 7, 3, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.59507243324, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 4", 7, 4, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 2.13662003013, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 5", 7, 5, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.73045933246, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 6", 7, 6, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.59507243324, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 233 7", 7, 7, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.59507243324, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"target -1", 7, 0, 2, 0, -1, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -2", 7, 0, 2, 0, -2, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0.148120458572, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -3", 7, 0, 2, 0, -3, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0.740602292862, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -4", 7, 0, 2, 0, -4, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -5", 7, 0, 2, 0, -5, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0.740602292862, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -6", 7, 0, 2, 0, -6, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -7", 7, 0, 2, 0, -7, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0.459722502448, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -8", 7, 0, 2, 0, -8, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 1.85150573215, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -8 sloping", 7, 0, 2, 0, -8, 1.5, 1.5, 0.8, 0, 0, 0, 0, -1, false, {1.48120458572, -0.458211541668, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -5 faster neighbour", 7, 0, 2, 0, -5, 1.5, 2, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 1.48120458572, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"target -1 rule 1", 7, 0, 1, 0, -1, 1.5, 1.5, 1, 0, 0, 0, 0, -1, false, {1.48120458572, 0, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"F 428", 7, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, 0.5, false, {4.3398617906, 1.29154726392, 0.732246883177, 0, 0, 0, 0, 0.695451099367, 1.90265835514, 1.00950545292}},
        {"F 283 1", 7, 0, 0, 0, 0, 1.5, 1.5, 1, 1, 0, 0, 0, -1, false, {2.98120458572, -0.458211541668, 0, 0.340225549684, 0.468164588785, 0.497252726461, 0.175561720794, 0, 0, 0}},
        {"F 246b 1 sub", 7, 0, 0, 1, 0, 0.95, 0.95, 1, 0, 0, 0, 0, -1, false, {4.56361375717, 0.949423148346, 0.381123441588, 0, 0, 0, 0, 0.710451099367, 0.966329177569, 1.02450545292}},
        {"F 246b 1 super", 7, 0, 0, 1, 0, 1.05, 1.05, 1, 0, 0, 0, 0, -1, false, {1.6293250443, -0.0458211541668, 0, 0.0340225549684, 0.0468164588785, 0.0497252726461, 0.0175561720794, 0, 0, 0}},
        {"F 246b 2", 7, 0, 0, 2, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.86584623168, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 246b 3", 7, 0, 0, 3, 0, 0.8, 0.8, 1, 0, 0, 0, 0, -1, false, {4.85985467431, 0.949423148346, 0.381123441588, 0, 0, 0, 0, 0.710451099367, 0.966329177569, 1.02450545292}},
        {"F 246b 4", 7, 0, 0, 4, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, true, {1, -0.370039445942, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"F 246b 5", 7, 0, 0, 5, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.86584623168, 0.366123441588, 0, 0, 0, 0, 0.695451099367, 0.951329177569, 1.00950545292}},
        {"F 246b 6", 7, 0, 0, 6, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 0.559753869504, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 322 2", 7, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 2, 0, 0, -1, false, {7.04481834289, 1.86584623168, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 405 3", 7, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 3, 0, -1, false, {6.34481834289, 1.86584623168, 0.732246883177, 0, 0, 0, 0, 1.39090219873, 1.90265835514, 2.01901090584}},
        {"F 422 1", 7, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 1, -1, false, {5.99365348129, 1.76625900102, 1.36786206593, 0, 0, 0, 0, 1.16197387933, 1.77711523819, 1.68670229784}},
        {"F 36 9", 9, 0, 0, 0, 0, 0.5, 0.5, 1, 0, 0, 0, 0, -1, false, {6.04481834289, 1.86584623168, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const CaseParameterTable defaults = Params;
    const int c0 = bottom(3, 3);
    forColumns([&](int i, int j) {
        Cpres[top(i, j)] = 9810 * (0.3 * (4 - i) - 0.2 * (j - 3));
        // The added 4905 Pa cancels between columns, but 500 Pa per index does not. It is 0.051 m
        // of head, which lowers the source by 0.27077 for F 233 1, raises it by as much for F 233
        // 2 and lowers it by half as much for F 233 5.
        Cpres[bottom(i, j)] = Cpres[top(i, j)] + 4905 + 500 * i;
        BcolumnPressure[pointbed[i][j]] = Cpres[bottom(i, j)];
    });
    // Kept so that the lowered top is set from the same start in each row and the 0.1 m does not
    // add up.
    const double eastTop = Czcenter[top(4, 3)];
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Params = defaults;
        Fint(36) = k.f36;
        Fint(233) = k.f233;
        Fint(246, 1) = k.f246a;
        Fint(246, 2) = k.f246b;
        Fint(246, 3) = k.f246c;
        Fint(283) = k.f283;
        Fint(322, 1) = k.f322;
        Fint(405) = k.f405;
        Fint(422) = k.f422;
        Freal(428) = k.f428;
        for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = k.froude;
        // Has to follow the loop, which gives the same Froude number to each bed cell. Only the
        // row with the faster neighbour differs here.
        Bfroude[pointbed[4][3]] = k.eastFroude;
        Fvecz[Csurfb[c0]] = k.phi;
        // With F 283 1 the east neighbour's top stands 0.1 m lower.
        Czcenter[top(4, 3)] = k.f283 == 1 ? eastTop - 0.1 : eastTop;
        if (k.still) velocities(0, 0, 0, 0);
        else velocities(0.3, 0.1, 0.5, 0.2);

        surfaceEquation7();
        // The doubled names are the corners: Cann is north-west, Caww south-west, Cass south-east
        // and Caee north-east. The order has to match that of the expected values.
        const double got[10] = {Cap[c0], Csource[c0], Can[c0], Cann[c0], Caw[c0],
                                Caww[c0], Cas[c0], Cass[c0], Cae[c0], Caee[c0]};
        for (int m = 0; m < 10; ++m) EXPECT_NEAR(got[m], k.expected[m], 1e-9 * (1 + std::fabs(k.expected[m]))) << m;
    }
    Czcenter[top(4, 3)] = eastTop;
}

// Method 9 keeps the Cap and source of method 7 but clears the eight neighbour weights, so each
// row stands alone and the solver must return Csource / Cap, for the pinned reference column too.
TEST_F(LevelEquationTest, Method9ColumnsSolveToTheirOwnSource) {
    build();
    Fint(36) = 9;
    velocities(0.3, 0.1, 0.5, 0.2);
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.5;
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 9810 * (0.3 * (4 - i) - 0.2 * (j - 3)); });
    surfaceEquation7();
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_EQ(Caw[c] + Cae[c] + Cas[c] + Can[c], 0.0) << c;
        ASSERT_EQ(Caww[c] + Caee[c] + Cass[c] + Cann[c], 0.0) << c;
    }
    Freal(345) = 1e-14;
    Fint(239, 1) = 3;
    // The argument is the number of neighbours in the equation: 8 here with the corner weights, 4
    // in the tests of method 21.
    solve2DEquation(8);
    forColumns([&](int i, int j) {
        const int c = bottom(i, j);
        EXPECT_NEAR(Cf[c], Csource[c] / Cap[c], 1e-12 * (1 + std::fabs(Cf[c]))) << i << " " << j;
    });
}

TEST_F(LevelEquationTest, Method7PinsReferencesAndNestedCells) {
    build();
    Fint(36) = 7;
    velocities(0.3, 0.1, 0.5, 0.2);
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.5;
    GlobZRef = 1.3;
    ZRef2 = 0.8;
    // A wrong value on purpose: the assembly has to overwrite the reference point with GlobZRef.
    zval[iPres][jPres][nk + 1] = 5;
    Gint(6, 3) = 3;
    Fint(250) = 4;
    endGroup(3, true);
    endGroup(4, false);
    Fint(261, 1) = 4;
    // Cell (3, 3) is tied to cell (3, 4). The tie takes effect only from two interface faces on,
    // so the loop runs one value on each side of that bound.
    Cfix[bottom(3, 3)] = bottom(3, 4);
    for (const int interfaces : {1, 2}) {
        SCOPED_TRACE(interfaces);
        NoInterfaceFaces = interfaces;
        // Set again in each pass because the assembly clears Cf. A source of 0 and not 0.7 x Pin
        // shows that the clearing comes before the nested pin is made.
        Cf[bottom(3, 4)] = 0.7;
        surfaceEquation7();
        EXPECT_EQ(zval[iPres][jPres][nk + 1], GlobZRef);
        for (int j = 2; j <= 4; ++j) {
            EXPECT_EQ(Cap[bottom(4, j)], Pin);
            EXPECT_NEAR(Csource[bottom(4, j)] / Pin, 0.3, 1e-12);
            EXPECT_EQ(Cap[bottom(2, j)], Pin);
            EXPECT_NEAR(Csource[bottom(2, j)] / Pin, -0.2, 1e-12);
        }
        // The nested cell takes the (cleared) value of its partner.
        if (interfaces >= 2) {
            EXPECT_EQ(Cap[bottom(3, 3)], Pin);
            EXPECT_EQ(Csource[bottom(3, 3)], 0.0);
        } else {
            EXPECT_LT(Cap[bottom(3, 3)], 1e10);
        }
        for (int c = CellFirst; c <= CellLast; ++c) ASSERT_EQ(Cf[c], 0.0) << c;
    }
    // With both groups off the single reference column (2, 2) is pinned again, now to 0.3 from
    // GlobZRef, where the west group had it at -0.2.
    NoInterfaceFaces = 0;
    Gint(6, 3) = 0;
    Fint(250) = 0;
    surfaceEquation7();
    EXPECT_EQ(Cap[bottom(2, 2)], Pin);
    EXPECT_NEAR(Csource[bottom(2, 2)] / Pin, 0.3, 1e-12);
}

// --- F 36 8 ------------------------------------------------------------------

TEST_F(LevelEquationTest, Method8TakesTheNinePointWeightsWithItsOwnPins) {
    build();
    Fint(36) = 8;
    velocities(0.3, 0.1, 0.5, 0.2);
    for (int b = 1; b <= NoBedCells; ++b) Bfroude[b] = 0.5;
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 9810 * (0.3 * (4 - i) - 0.2 * (j - 3)); });
    GlobZRef = 1.3;
    ZRef2 = 0.8;
    Gint(6, 2) = 1;  // a second reference column (3, 4) ...
    iPres2 = 3;
    jPres2 = 4;
    Fint(250) = 4;   // ... and a second group: neither is pinned here
    Gint(6, 3) = 3;
    endGroup(3, true);
    endGroup(4, false);

    // The bare nine-point rows are copied first, then the full method is run. Any difference
    // between the two comes from its pins.
    assembleLevelEquation8Columns();
    double cap[64], source[64], w[64][8];
    const int cells = NoCells;
    // Stops the test before the fixed arrays could overflow; 3 x 3 x 2 box cells fit well within
    // 64.
    ASSERT_LE(cells, 64);
    for (int c = 1; c <= cells; ++c) {
        cap[c - 1] = Cap[c];
        source[c - 1] = Csource[c];
        const double k[8] = {Can[c], Cann[c], Caw[c], Caww[c], Cas[c], Cass[c], Cae[c], Caee[c]};
        for (int m = 0; m < 8; ++m) w[c - 1][m] = k[m];
    }
    Cf[bottom(3, 3)] = 5;
    surfaceEquation8();

    // The reference column (2, 2) against the top of its column, not of its
    // lowest cell (0.5 m lower).
    EXPECT_EQ(Cap[bottom(2, 2)], Pin);
    EXPECT_NEAR(Csource[bottom(2, 2)] / Pin, 0.3, 1e-12);
    for (int j = 2; j <= 4; ++j) {
        EXPECT_EQ(Cap[bottom(4, j)], Pin);
        EXPECT_NEAR(Csource[bottom(4, j)] / Pin, 0.3, 1e-12);
    }
    // Column (3, 4) is the second reference column, and (2, 3) and (2, 4) lie at the second group.
    // They must equal their bare rows, which shows that method 8 leaves those pins out.
    for (const int c : {bottom(3, 2), bottom(3, 3), bottom(3, 4), bottom(2, 3), bottom(2, 4), bottom(4, 4)}) {
        if (c == bottom(4, 4)) {
            EXPECT_EQ(Cap[c], Pin);  // group 3, not the second reference column
            continue;
        }
        // Exact equality is meant: the same assembly runs twice on the same input, and a pin must
        // not touch other rows.
        EXPECT_EQ(Cap[c], cap[c - 1]) << c;
        EXPECT_EQ(Csource[c], source[c - 1]) << c;
        const double k[8] = {Can[c], Cann[c], Caw[c], Caww[c], Cas[c], Cass[c], Cae[c], Caee[c]};
        for (int m = 0; m < 8; ++m) EXPECT_EQ(k[m], w[c - 1][m]) << c << " " << m;
    }
    // Shows that the compared weights are not just zeros.
    EXPECT_GT(Caee[bottom(3, 3)] + Cae[bottom(3, 3)], 0.0);
    for (int c = CellFirst; c <= CellLast; ++c) ASSERT_EQ(Cf[c], 0.0) << c;
}

// --- F 36 21 -----------------------------------------------------------------

TEST_F(LevelEquationTest, Method21CorrectsTheSurfaceTowardsTheReferenceGroup) {
    // A flume of 6 x 2 columns, 1 m cells, flowing east into group 1.
    build(6, 2, 2, 1.0);
    // Method 21 is chosen after build, which had set F 36 back to 4.
    Fint(36) = 21;
    velocities(0.5, 0, 0.5, 0);
    Gint(6, 3) = 1;
    endGroup(1, true);
    GlobZRef = 1.1;
    Freal(345) = 1e-14;
    Fint(239, 2) = 2000;
    for (const double relax : {1.0, 0.1}) {
        SCOPED_TRACE(relax);
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = 1.0;
        // The relaxation acts in surfaceUpdate and not in the equation, so Cf is 0.1 in both
        // passes while the surface moves by 0.1 or by 0.01 m.
        Greal(6, 4) = relax;
        surfaceEquation21();
        solve2DEquation(4);
        forColumns([&](int i, int j) { EXPECT_NEAR(Cf[bottom(i, j)], 0.1, 1e-9) << i << " " << j; });
        Cf[0] = 0;
        surfaceUpdate();
        const BlockRecord& r = BlockTable[1];
        // Levels belong to the corners of the columns, so there is one more line of points than of
        // columns, starting at istart - 1.
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) {
                EXPECT_NEAR(zval[i][j][nk], 1.0 + 0.1 * relax, 1e-9) << i << " " << j;
                EXPECT_EQ(zval[i][j][nk + 1], zval[i][j][nk]);
            }
    }
}

// Checks that the equation solves for the change of the level and not for the level itself: the
// slope the surface already has must be taken off the head that the pressures ask for.
TEST_F(LevelEquationTest, Method21BalancesHeadAgainstTheStartingSlope) {
    build(6, 2, 2, 1.0);
    Fint(36) = 21;
    velocities(0.5, 0, 0.5, 0);
    Gint(6, 3) = 1;
    endGroup(1, true);
    GlobZRef = 1.0;
    // The surface falls 1 cm per metre eastwards while the pressures call for
    // a head falling 3 cm per metre: each column's change grows by 2 cm per
    // column upstream of the outflow end, which is held at its level.
    const BlockRecord& r = BlockTable[1];
    // The level is 1.0 at the corner line iend and 1.01 one line upstream, so the last column has
    // the mean 1.005 and needs -0.005 to reach GlobZRef.
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) zval[i][j][nk] = zval[i][j][nk + 1] = 1.0 - 0.01 * (i - r.iend);
    // Head of 3 cm per column less the standing 1 cm leaves 2 cm per column. Five columns upstream
    // of the end the change is 0.02 x 5 - 0.005 = 0.095 m.
    forColumns([&](int i, int j) { Cpres[top(i, j)] = 9810 * 0.03 * (r.iend - i); });
    Freal(345) = 1e-14;
    Fint(239, 2) = 2000;
    surfaceEquation21();
    solve2DEquation(4);
    // The outflow columns start at the mean of their corner levels, 1.005 m.
    forColumns([&](int i, int j) { EXPECT_NEAR(Cf[bottom(i, j)], 0.02 * (r.iend - i) - 0.005, 1e-9) << i << " " << j; });
    // A column without neighbours keeps its level.
    resetCaseState();
    build(1, 1, 2, 1.0);
    Fint(36) = 21;
    // Moves the reference to (1, 1), outside the single column (2, 2), so that no pin hides the
    // bare row.
    iPres = 1;
    jPres = 1;
    velocities(0.5, 0, 0.5, 0);
    surfaceEquation21();
    // The tiny floor keeps the division defined: 0 / 1e-20 is a change of 0.
    EXPECT_NEAR(Cap[bottom(2, 2)], 1e-20, 1e-30);
    EXPECT_NEAR(Csource[bottom(2, 2)], 0.0, 1e-30);
}

}  // namespace surface_level_equations_test
}  // namespace
