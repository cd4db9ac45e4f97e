// Treatments of the assembled equation: the deferred correction with its
// limiters, the transient term, the top-cell treatment, the diagonal of
// cells water leaves under wind, the corner-cell diagonal, the preset and
// checks of the coefficients and the fatal report of an unusable central
// coefficient.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/coefficient_treatments.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/fatal_notice.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// Checks the steps that alter an assembled equation, by running them on small box grids and
// comparing Cap, Csource and the neighbour coefficients with values worked out separately. The
// fixture keeps the shape of the box, so neighbours and upstream cells can be found by lattice
// arithmetic instead of through the grid tables under test. Everything works on global arrays: a
// test builds the grid, fills the fields, sets Equation and the options, and then calls the
// treatment on a range of cells or faces. Most treatments change values in place, so sources and
// coefficients are set again before each run. Fatal reports are tested in a child process or
// through an escape that throws.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    // Text beyond 511 characters would be cut, so an expected piece has to stay shorter than that.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Equations without an entry give null, which the field test takes to mean that no correction is
// expected. Sediment is left out because its field also depends on the fraction.
double* fieldOf(int equation) {
    switch (equation) {
    case 1: return Cxvel;
    case 2: return Cyvel;
    case 3: return Czvel;
    case 5: return Ckinen;
    case 6: return Cepsilon;
    default: return nullptr;
    }
}

// Several threads meet bad cells at once.
void checkCapFromThreads() {
#pragma omp parallel num_threads(4)
    // Each of the four threads takes its own cell, 1 to 4, so the grid needs at least four cells.
    checkCap(1 + omp_get_thread_num());
}

}  // namespace

// Base fixture for the tests on a box grid. The treatments read global state, so SetUp puts the
// slide mode, iteration and fraction back to known values before each test.
class CoefficientTreatments : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetCoefficientTreatments();
        SlideMode = 0;
        Iter = 0;
        CurrentFraction = 1;
    }

    // Grids have to be built through this method: ix, iy, iz and cellAt read spec_ and would give
    // wrong positions for a grid made by calling buildBoxGrid directly.
    void build(const BoxGridShape& s) {
        spec_ = s;
        buildBoxGrid(s);
    }

    // Cells count from 1, upwards first, then along y, then along x. With ny = 4 and nz = 3, cell
    // 17 has the offset 16, so x = 16 / 12 = 1, y = 16 / 3 % 4 = 1 and z = 16 % 3 = 1.
    int ix(int c) const { return (c - 1) / (spec_.ny * spec_.nz); }
    int iy(int c) const { return (c - 1) / spec_.nz % spec_.ny; }
    int iz(int c) const { return (c - 1) % spec_.nz; }
    // The cell at lattice position, 0 outside the box.
    int cellAt(int x, int y, int z) const {
        // The limits are tested before a number is formed, because y = ny would otherwise count on
        // into the next x row and name a real cell.
        if (x < 0 || y < 0 || z < 0 || x >= spec_.nx1 + spec_.nx2 || y >= spec_.ny || z >= spec_.nz) return 0;
        return boxCell(spec_, x, y, z);
    }
    // The cell beyond u on the line from d through u, found on the lattice.
    int beyond(int u, int d) const {
        // Mirrors d in u. For u at x = 2 and d at x = 3 this gives x = 1; for u at x = 0 and d at
        // x = 1 it gives -1, which cellAt turns into 0.
        return cellAt(2 * ix(u) - ix(d), 2 * iy(u) - iy(d), 2 * iz(u) - iz(d));
    }

    // Sources the deferred correction should leave, from the lattice: every
    // interior face with flux e adds 0.5 e psi (phi(U) - phi(UU)) to the
    // downstream cell and takes it from the other one.
    std::vector<double> expectedCorrection(const double* phi, int scheme, const std::function<double(int)>& flux) {
        // Element 0 is kept and stays zero, so that indices equal cell numbers.
        std::vector<double> s(NoCells + 1, 0.0);
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            const double e = flux(f);
            // A boundary face has 0 on one side and gets no correction; with zero flux there is no
            // upstream side to choose.
            if (!c1 || !c2 || e == 0.0) continue;
            const int u = e > 0 ? c1 : c2, d = e > 0 ? c2 : c1;
            const int uu = beyond(u, d);
            if (!uu) continue;
            // The ratio of the downstream to the upstream difference. The tiny term stops a
            // division by zero in a uniform field, where the amount is zero anyway because phi[u]
            // - phi[uu] is.
            const double r = (phi[d] - phi[u]) / (phi[u] - phi[uu] + 1e-30);
            // For phi = 0, 1, 3 at UU, U, D, a flux of 1 and scheme 17 (psi = 1), the amount is
            // 0.5 * 1 * 1 * (1 - 0) = 0.5.
            const double amount = 0.5 * e * limiterValue(scheme, r) * (phi[u] - phi[uu]);
            // The same amount leaves one cell and enters the other, which makes the sum over the
            // grid zero.
            s[c1] -= amount;
            s[c2] += amount;
        }
        return s;
    }

    // The correction is added to Csource, so a test that runs it again has to clear the sources
    // first.
    void zeroSources() {
        for (int c = 0; c <= NoCells; ++c) Csource[c] = 0.0;
    }

    BoxGridShape spec_;
};

// --- limiters and deferred correction ---------------------------------------

TEST(DeferredCorrectionLimiters, KnownValuesAndUndefinedRatios) {
    struct Case {
        int scheme;
        double r, psi;
    };
    // Rows sit on the bends and on both sides of zero. Those of scheme 12 agree with min(2r, 0.75r
    // + 0.25, 4): r = 0.2 gives 0.4 by either branch, r = 2 gives 1.75 and r = 10 is cut from 7.75
    // to 4. Schemes 9 and 20 lie just outside 10 to 19 and give 0.
    const Case cases[] = {
        {10, 1.0, 1.0},     {10, 0.0, 0.25},   {11, 1.0, 0.9999835}, {12, -1.0, 0.0},  {12, 0.2, 0.4},
        {12, 2.0, 1.75},    {12, 10.0, 4.0},   {13, 1.0, 1.0},       {13, -0.5, 0.0},  {13, 3.0, 2.0},
        {13, -3.0, 0.0},    {14, 1.0, 1.0},    {14, -1.0, 0.0},      {14, 3.0, 1.5},   {15, 0.25, 0.5},
        {15, 0.75, 1.0},    {15, 1.5, 1.5},    {15, 5.0, 2.0},       {15, -2.0, 0.0},  {16, 0.5, 0.5},
        {16, 3.0, 1.0},     {16, -1.0, 0.0},   {17, -7.0, 1.0},      {18, 3.0, 0.0},   {19, 0.25, 0.5},
        {19, 1.0, 1.0},     {19, 5.0, 2.0},    {19, -1.0, 0.0},      {20, 1.0, 0.0},   {9, 1.0, 0.0},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(limiterValue(k.scheme, k.r), k.psi, 1e-12) << "K 6 " << k.scheme << " r " << k.r;
    // An undefined ratio must give no correction, or one NaN would spread into the sources of two
    // cells.
    EXPECT_EQ(limiterValue(13, std::nan("")), 0.0);
}

TEST_F(CoefficientTreatments, DeferredCorrectionTakesTheUpstreamCellsOfEveryFaceForEveryLimiter) {
    build({5, 0, 4, 3});
    // Curved in all three directions, so the ratio r varies from face to face and the limiters are
    // tried over a range of values.
    for (int c = 1; c <= NoCells; ++c)
        Cxvel[c] = std::sin(Cxcenter[c]) + 0.3 * Cycenter[c] * Cycenter[c] + std::cos(3.0 * Czcenter[c]);
    // Positive along x, negative along y, both signs vertically.
    auto flux = [](int f) {
        if (!Fcell1[f] || !Fcell2[f]) return 0.0;
        // Sizes from 1.0 to 1.6 that change with the face number, so using the flux of a wrong
        // face would show.
        const double m = 1.0 + 0.1 * (f % 7);
        if (Ftype1[f] == 2) return m;
        if (Ftype1[f] == 3) return -m;
        return f % 2 ? m : -m;
    };
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = flux(f);
    Equation = 1;
    for (int scheme = 10; scheme <= 19; ++scheme) {
        K6Scheme[1] = scheme;
        zeroSources();
        deferredCorrection(1, NoSurfaces);
        const std::vector<double> expected = expectedCorrection(Cxvel, scheme, flux);
        double sum = 0.0, largest = 0.0;
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_NEAR(Csource[c], expected[c], 1e-12) << "K 6 " << scheme << " cell " << c;
            sum += Csource[c];
            largest = std::max(largest, std::fabs(Csource[c]));
        }
        // What one cell loses the next one gains.
        EXPECT_NEAR(sum, 0.0, 1e-12);
        // Scheme 18 has the limiter 0 and must leave nothing. For the others a non-zero source is
        // required, as the comparison above would also pass if both sides were zero.
        if (scheme == 18) {
            EXPECT_EQ(largest, 0.0);
        } else {
            EXPECT_GT(largest, 0.0) << "K 6 " << scheme;
        }
    }
}

TEST_F(CoefficientTreatments, DeferredCorrectionUsesTheFieldOfTheEquation) {
    build({4, 0, 3, 3});
    // Gives -1, 0 and 1 in turn, so both directions and faces without flux occur. Boundary faces
    // get a flux too, but the expectation is zero there.
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = (f % 3) - 1.0;
    auto flux = [](int f) { return (Fcell1[f] && Fcell2[f]) ? (f % 3) - 1.0 : 0.0; };
    // Equations 4 and 8 have no field in fieldOf, so their sources must stay zero.
    for (int eq : {1, 2, 3, 4, 5, 6, 8}) {
        // Only the equation's own field varies; the others are uniform.
        for (int other : {1, 2, 3, 5, 6})
            for (int c = 1; c <= NoCells; ++c) fieldOf(other)[c] = 1.0;
        double* own = fieldOf(eq);
        if (own)
            for (int c = 1; c <= NoCells; ++c) own[c] = Cxcenter[c] * Cxcenter[c] + Czcenter[c];
        Equation = eq;
        K6Scheme[eq] = 17;
        zeroSources();
        deferredCorrection(1, NoSurfaces);
        const std::vector<double> expected =
            own ? expectedCorrection(own, 17, flux) : std::vector<double>(NoCells + 1, 0.0);
        for (int c = 1; c <= NoCells; ++c)
            EXPECT_NEAR(Csource[c], expected[c], 1e-12) << "equation " << eq << " cell " << c;
    }
    // Equations without a field must not lead to a warning about the limiter either.
    EXPECT_EQ(log().find("no limiter"), std::string::npos);
}

TEST_F(CoefficientTreatments, SecondOrderUpwindFaceValueIsExactForALinearField) {
    build({5, 0, 4, 4});
    for (int c = 1; c <= NoCells; ++c) Cyvel[c] = 2.0 * Cxcenter[c] - 3.0 * Cycenter[c] + 5.0 * Czcenter[c];
    Equation = 2;
    K6Scheme[2] = 17;
    // Counts the faces compared, so the test cannot pass by skipping them all. By the lattice the
    // box has 184 interior faces, and 256 of the 368 pairs of face and direction have a far
    // upstream cell.
    int checked = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (!c1 || !c2) continue;
        for (double e : {2.5, -1.5}) {
            Fflux[f] = e;
            zeroSources();
            // A range of one face, so the two sources hold the contribution of this face alone.
            deferredCorrection(f, f);
            const int u = e > 0 ? c1 : c2, d = e > 0 ? c2 : c1;
            if (!beyond(u, d)) {
                EXPECT_EQ(Csource[c2], 0.0) << "face " << f;  // no far upstream cell
                continue;
            }
            // The mean of the four corner points is the face centre, where the linear field is
            // evaluated.
            const int p[4] = {Fpoint1[f], Fpoint2[f], Fpoint3[f], Fpoint4[f]};
            double x = 0, y = 0, z = 0;
            for (int k : p) {
                x += Px[k] / 4;
                y += Py[k] / 4;
                z += Pz[k] / 4;
            }
            // The face value carried by the corrected flux.
            const double faceValue = Cyvel[u] + Csource[c2] / e;
            EXPECT_NEAR(faceValue, 2.0 * x - 3.0 * y + 5.0 * z, 1e-9) << "face " << f << " flux " << e;
            EXPECT_DOUBLE_EQ(Csource[c1], -Csource[c2]);
            ++checked;
        }
        Fflux[f] = 0.0;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(CoefficientTreatments, DeferredCorrectionLeavesUniformFieldsZeroFluxesAndUndefinedRatiosAlone) {
    // Three cells in a row along x: faces 1-2 and 2-3.
    build({3, 0, 1, 1});
    // The face between cells 2 and 3 is the one with a far upstream cell, cell 1, when the flux is
    // positive.
    const int f = Csurfe[2];
    ASSERT_EQ(Fcell1[f], 2);
    ASSERT_EQ(Fcell2[f], 3);
    Equation = 1;
    struct Case {
        const char* name;
        int scheme;
        double phi[3];
        double flux;
        bool corrected;
    };
    // The ratio at this face is (phi3 - phi2) / (phi2 - phi1). The values 0, 1, -2 give -3 and 0,
    // 1, 0 give -1. Scheme 10 is not cut off at negative ratios, so its row does expect a
    // correction.
    const Case cases[] = {
        {"uniform, K 6 10", 10, {4, 4, 4}, 1.0, false},
        {"uniform, K 6 17", 17, {4, 4, 4}, 1.0, false},
        {"zero flux", 17, {0, 1, 3}, 0.0, false},
        {"K 6 13 at r = -3", 13, {0, 1, -2}, 1.0, false},
        {"K 6 14 at r = -1", 14, {0, 1, 0}, 1.0, false},
        {"K 6 10 at r = -1", 10, {0, 1, 0}, 1.0, true},
        // Flowing west the upstream cell 3 has no cell beyond it.
        {"no far upstream cell", 17, {0, 1, 3}, -1.0, false},
    };
    for (const Case& k : cases) {
        K6Scheme[1] = k.scheme;
        for (int c = 1; c <= 3; ++c) Cxvel[c] = k.phi[c - 1];
        for (int g = 1; g <= NoSurfaces; ++g) Fflux[g] = 0.0;
        Fflux[f] = k.flux;
        zeroSources();
        deferredCorrection(1, NoSurfaces);
        for (int c = 1; c <= 3; ++c) {
            // Tested apart from the zero check, so that a corrected row cannot pass with NaN,
            // which also differs from 0.
            EXPECT_TRUE(std::isfinite(Csource[c])) << k.name;
            if (!k.corrected) {
                EXPECT_EQ(Csource[c], 0.0) << k.name << " cell " << c;
            }
        }
        if (k.corrected) {
            EXPECT_NE(Csource[3], 0.0) << k.name;
        }
    }
}

TEST_F(CoefficientTreatments, SedimentCorrectionSettlesThroughTopFacesIntoTheFractionRow) {
    // Set before the grid is built, because the test needs the per-fraction source rows that are
    // asserted below.
    nfractions = 2;
    build({3, 0, 3, 4});
    ASSERT_NE(Csourcem, nullptr);
    Equation = 7;
    K6Scheme[7] = 16;
    CurrentFraction = 2;
    FallVelocity[2] = 0.01;
    // Fraction 1 gets another fall velocity and no concentration, so mixing up the fractions would
    // change the result.
    FallVelocity[1] = 0.5;
    for (int c = 1; c <= NoCells; ++c) {
        Cconc[2][c] = 1.0 + std::exp(-Czcenter[c]) + 0.01 * c;
        Cconc[1][c] = 0.0;
        Csourcem[1][c] = Csourcem[2][c] = 0.0;
    }
    // No water flux: only the settling flux of the top faces is convected.
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    zeroSources();
    deferredCorrection(1, NoSurfaces);
    auto settling = [](int f) {
        // Density 1000 times the fall velocity times the vertical face area: with Faz = 1 the flux
        // is -10. The minus sign makes Fcell2 the upstream cell. Faces without cells on both sides
        // are dropped later by expectedCorrection.
        return (Ftype1[f] == 6 || Ftype2[f] == 6) ? -1000.0 * 0.01 * Faz[f] : 0.0;
    };
    const std::vector<double> expected = expectedCorrection(Cconc[2], 16, settling);
    double largest = 0.0;
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_NEAR(Csourcem[2][c], expected[c], 1e-12) << c;
        // With several fractions the correction belongs in the row of the current one; the other
        // row and the shared Csource must stay untouched.
        EXPECT_EQ(Csourcem[1][c], 0.0);
        EXPECT_EQ(Csource[c], 0.0);
        largest = std::max(largest, std::fabs(expected[c]));
    }
    EXPECT_GT(largest, 0.0);
}

TEST_F(CoefficientTreatments, SedimentCorrectionOfASingleFractionWritesTheSource) {
    build({3, 0, 3, 4});
    Equation = 7;
    K6Scheme[7] = 17;
    CurrentFraction = 1;
    FallVelocity[1] = 0.02;
    for (int c = 1; c <= NoCells; ++c) Cconc[1][c] = 0.5 * Czcenter[c] * Czcenter[c] + 0.1 * Cxcenter[c];
    // The flux the correction should use, while Fflux below holds the water part only. The
    // treatment therefore has to add the settling flux itself.
    auto flux = [](int f) {
        if (!Fcell1[f] || !Fcell2[f]) return 0.0;
        const double water = Ftype1[f] == 2 ? 3.0 : 0.0;
        return (Ftype1[f] == 6 || Ftype2[f] == 6) ? water - 1000.0 * 0.02 * Faz[f] : water;
    };
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = (Fcell1[f] && Fcell2[f] && Ftype1[f] == 2) ? 3.0 : 0.0;
    zeroSources();
    deferredCorrection(1, NoSurfaces);
    // With one fraction the result goes to Csource, unlike the case of two fractions above.
    const std::vector<double> expected = expectedCorrection(Cconc[1], 17, flux);
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Csource[c], expected[c], 1e-12) << c;
}

TEST_F(CoefficientTreatments, SchemesWithoutLimiterGiveNoCorrectionAndOneWarning) {
    build({4, 0, 3, 2});
    // Both fields are curved, so a correction made by mistake would not be zero.
    for (int c = 1; c <= NoCells; ++c) Cxvel[c] = Cconc[1][c] = Cxcenter[c] * Cxcenter[c];
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 1.0;
    struct Case {
        int equation, scheme;
    };
    // The second row uses equation 1 again with another scheme and must stay silent, because that
    // equation has already had its warning.
    for (const Case k : {Case{1, 25}, Case{1, 100}, Case{7, 5}}) {
        Equation = k.equation;
        K6Scheme[k.equation] = k.scheme;
        // Runs twice to show that a repeated call does not repeat the warning.
        for (int round = 0; round < 2; ++round) {
            zeroSources();
            deferredCorrection(1, NoSurfaces);
            for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
        }
    }
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Warning: K 6 = 25 of equation 1 has no limiter, no deferred correction is made\n"),
              1);
    EXPECT_EQ(occurrences(text, "Warning: K 6 = 5 of equation 7 has no limiter, no deferred correction is made\n"),
              1);
    EXPECT_EQ(occurrences(text, "has no limiter"), 2);  // once per equation
}

// --- preset and checks -----------------------------------------------------

TEST_F(CoefficientTreatments, PresetMarksTheRangeOnly) {
    // These settings come before the build, since the test needs the second-neighbour arrays that
    // the assertion on Caee looks for.
    K6Scheme[1] = 1;
    Fint(223) = 2;
    build({2, 0, 2, 2});
    ASSERT_NE(Caee, nullptr);
    double* first[6] = {Cat, Cab, Caw, Cae, Cas, Can};
    double* second[6] = {Catt, Cabb, Caww, Caee, Cass, Cann};
    for (int pass = 0; pass < 2; ++pass) {
        // With F 223 at 2 the second-neighbour arrays are marked as well; with 1 the mark must
        // stay confined to the first six.
        Fint(223) = pass == 0 ? 2 : 1;
        for (double* a : first)
            for (int c = 0; c <= NoCells; ++c) a[c] = 0.0;
        for (double* a : second)
            for (int c = 0; c <= NoCells; ++c) a[c] = 0.0;
        // Both ends of the range belong to it: cells 3, 4, 5 and 6 out of eight. Element 0 is
        // checked too and must not be marked.
        presetCoefficients(3, 6);
        for (int c = 0; c <= NoCells; ++c) {
            const bool inside = c >= 3 && c <= 6;
            for (double* a : first) EXPECT_EQ(a[c], inside ? -10.0 : 0.0) << c;
            for (double* a : second) EXPECT_EQ(a[c], inside && pass == 0 ? -10.0 : 0.0) << c;
        }
    }
}

TEST_F(CoefficientTreatments, CheckCoefficientsReportsNegativeValuesInOrderAndGoesOn) {
    build({2, 0, 1, 2});
    // Marks the coefficients as an assembly would find them. The loop then clears the marks and
    // one is put back by hand for a face that was not written.
    presetCoefficients(1, NoCells);
    double* all[6] = {Cab, Cat, Cas, Cae, Caw, Can};
    for (double* a : all)
        for (int c = 1; c <= NoCells; ++c) a[c] = 0.0;
    Cae[2] = -10.0;    // not written by any face
    // Set after Cae on purpose: the report must follow its own order, by cell and with Cab before
    // Cae, and not the order of these lines.
    Cab[2] = -0.02;
    Can[3] = -0.005;   // small enough to pass
    Caw[4] = -1.5;
    Iter = 7;
    // With F 223 at 0 the same bad values must pass without a message.
    Fint(223) = 0;
    checkCoefficients();
    EXPECT_EQ(log().find("Error in setting coefficients"), std::string::npos);
    Fint(223) = 1;
    // Limits the comparison to the text of the second call. -0.005 is missing from it while -0.02
    // is reported, so the limit lies between the two.
    const std::size_t before = log().size();
    checkCoefficients();
    EXPECT_EQ(log().substr(before),
              "Error in setting coefficients: Cab[2] = -0.020000 for Iter = 7\n"
              "Error in setting coefficients: Cae[2] = -10.000000 for Iter = 7\n"
              "Error in setting coefficients: Caw[4] = -1.500000 for Iter = 7\n");
}

TEST_F(CoefficientTreatments, CheckCapDumpsTheCellAndEndsTheRun) {
    build({3, 0, 3, 3});
    // Cell 14 of 27 has a neighbour in all six directions, so no index in the dump is 0.
    const int c = boxCell(spec_, 1, 1, 1);  // the middle of the box
    for (int k = 1; k <= NoCells; ++k) {
        Cap[k] = 1.0;
        Cxvel[k] = 0.25;
        Cae[k] = 0.5;
    }
    Cap[c] = 1e-40;
    // The exit happens in a child process, but the report goes to the log file, where this process
    // can read it afterwards.
    EXPECT_EXIT(checkCap(c), ::testing::ExitedWithCode(exitStatus(-1)), "");
    const std::string text = log();
    const char* parts[] = {"Error 2, Cap(", "Velocities: ", "Volume = ", "Neighbour indexes: ", "Ftype1: ",
                           "Ftype2: ", "Neighbour anb: ", "Cidist, l+nb: ", "Cjdist, l+nb: ",
                           "Side fluxes (tbenws): ", "Side-side fluxes (tbenws): ", "Side areas (tbenws): ",
                           "Gammas: l+anbb: ", "Bed level: ", "b = ", "Water level: "};
    // Each search starts where the last piece was found, so the pieces must be present and in this
    // order.
    std::size_t at = 0;
    for (const char* p : parts) {
        const std::size_t next = text.find(p, at);
        ASSERT_NE(next, std::string::npos) << p;
        at = next;
    }
    EXPECT_EQ(text.find("Neighbour anbb"), std::string::npos);  // no second-neighbour arrays
    EXPECT_NE(text.find(format("Error 2, Cap(%d) = %e\n", c, 1e-40)), std::string::npos);
    // The neighbours come in the order top, bottom, east, north, west, south, as the tbenws labels
    // of the dump say.
    EXPECT_NE(text.find(format("Neighbour indexes: %d %d %d %d %d %d\n", Ccellt[c], Ccellb[c], Ccelle[c],
                               Ccelln[c], Ccellw[c], Ccells[c])),
              std::string::npos);
    EXPECT_NE(text.find(format("Velocities: %e %e %e\n", 0.25, 0.0, 0.0)), std::string::npos);
    // The i and j of the column are stored by bed cell, hence the step from the cell to the bed
    // cell below it.
    const int b = Cbedcell[c];
    EXPECT_NE(text.find(format("Bed level: %e\nb = %d, i = %d, j = %d\nWater level: %e\n", 0.0, b, Bkooi[b],
                               Bkooj[b], 1.5)),
              std::string::npos);
}

TEST_F(CoefficientTreatments, CheckCapFromSeveralThreadsReportsOnce) {
    Fint(206) = 4;
    build({2, 0, 2, 2});
    // A value far too large is fatal just like one close to zero. All cells are bad, so whichever
    // thread comes first has something to report.
    for (int k = 1; k <= NoCells; ++k) Cap[k] = 1e25;
    EXPECT_EXIT(checkCapFromThreads(), ::testing::ExitedWithCode(exitStatus(-1)), "");
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Error 2, Cap("), 1);
    // The last line of the dump, present once: the report was completed before the process ended,
    // and no second one was mixed in.
    EXPECT_EQ(occurrences(text, "Water level: "), 1);
}

// The windows' escape unwinds the end of a run that met a bad cell and the
// program goes on: the next bad cell is reported and ends its run the same
// way (it waited for ever for the report of the first).
TEST_F(CoefficientTreatments, CheckCapReportsAgainAfterAnEscapedEnd) {
    build({2, 0, 2, 2});
    for (int k = 1; k <= NoCells; ++k) Cap[k] = 1.0;
    Cap[1] = 1e-40;
    struct Escaped {};
    // The escape throws instead of ending the process, so the call can be made here without a
    // child process. The lambda captures nothing and may outlive the test body.
    setFatalEscape([](int, const char*) { throw Escaped{}; });
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // In a thread of its own: a report that waits for ever fails the test.
        auto promise = std::make_shared<std::promise<bool>>();
        std::future<bool> ended = promise->get_future();
        std::thread([promise] {
            try {
                checkCap(1);
            } catch (const Escaped&) {
                promise->set_value(true);
                return;
            }
            // Reached only if checkCap returns normally, which makes the test fail, because the
            // fatal end has to go through the escape.
            promise->set_value(false);
        }).detach();
        if (ended.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // The escape is removed before FAIL, which returns from the test at once and would
            // leave it in place for later tests.
            setFatalEscape(nullptr);
            FAIL() << "the report waits for an earlier one";
        }
        EXPECT_TRUE(ended.get());
    }
    setFatalEscape(nullptr);
    // One report for each run. A guard that stayed set after the first would leave a single one.
    EXPECT_EQ(occurrences(log(), "Error 2, Cap(1) = "), 2);
}

// --- transient term --------------------------------------------------------

class TransientTerm : public CoefficientTreatments {
protected:
    void build() {
        Freal(17) = 20.0;
        // Five cells across and two in height. The test of the side columns needs this width, so
        // that there is a middle column next to the scaled ones.
        CoefficientTreatments::build({3, 0, 5, 2});
        // Sized after the build, since NoCells is known only then.
        old2_.assign(NoCells + 1, 0.0);
        Cf_old = Cxvel_old;
        Cf_old2 = nullptr;
        reset();
    }
    // Distinct values everywhere, the assembly so far in Cap and Csource.
    void reset() {
        // Values differ from cell to cell, so a term taken from the wrong cell or time level does
        // not cancel out. Every fourth cell becomes a triangle cell.
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0 + 0.03 * c;
            Ckinen[c] = 0.4 + 0.01 * c;
            Cxvel_old[c] = 2.0 + 0.1 * c;
            Ckinen_old[c] = 0.2 + 0.02 * c;
            old2_[c] = 1.5 - 0.05 * c;
            Cap[c] = 3.0 + 0.1 * c;
            Csource[c] = 7.0 - 0.2 * c;
            Cae[c] = 0.5 + 0.01 * c;
            Caw[c] = 0.4;
            Can[c] = 0.3 + 0.02 * c;
            Cas[c] = 0.2;
            Cat[c] = 0.1 * c;
            Cab[c] = 0.05;
            Ctrekant[c] = c % 4 == 0 ? 3 : 0;
        }
        // The treatment adds to what is already there, so the state before the call is kept for
        // comparison. A test that changes Cap or Csource after reset() cannot use these copies.
        cap0_.assign(Cap, Cap + NoCells + 1);
        source0_.assign(Csource, Csource + NoCells + 1);
    }
    std::vector<double> old2_, cap0_, source0_;
};

TEST_F(TransientTerm, SteadyFieldGetsRhoVolumeOverStep) {
    build();
    Equation = 1;
    Cf = Cxvel;
    for (int c = 1; c <= NoCells; ++c) {
        // Clears the assembled values, so that the time term is all that is left in Cap and
        // Csource.
        Cap[c] = Csource[c] = 0.0;
        Cxvel[c] = Cxvel_old[c] = 0.5 * c;  // steady: the field equals its old value
    }
    transientTerm(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) {
        // Density times volume over the time step of 20: a cell of volume 0.5 gives 1000 * 0.5 /
        // 20 = 25.
        const double t = 1000.0 * Cvol[c] / 20.0;
        EXPECT_DOUBLE_EQ(Cap[c], t);
        EXPECT_DOUBLE_EQ(Csource[c], t * Cxvel_old[c]);
        // The time term alone keeps a steady field where it is.
        EXPECT_NEAR(Csource[c] / Cap[c], Cxvel[c], 1e-12);
    }
}

TEST_F(TransientTerm, FormsByTheTimeOptions) {
    build();
    struct Case {
        const char* name;
        std::function<void()> set;
        int equation;
        // Expected additions to Cap and Csource of cell c; t = rho V / dt, t2 =
        // rho V / pseudo step, nb the old neighbour values times the coefficients.
        std::function<double(int c, double t, double t2)> cap;
        std::function<double(int c, double t, double t2, double nb)> source;
    };
    // Plain pointers, so the lambdas of the table can copy them. They stay valid because the grid
    // is built once for the whole table.
    const double* cf = Cxvel;
    const double* old = Cxvel_old;
    const double* old2 = old2_.data();
    auto tri = [](int c) { return Ctrekant[c] != 0; };
    // t uses the time step of 20 and t2 the pseudo step of 4, so a volume of 0.5 gives 25 and 125.
    // The pseudo term holds the current value cf, the real one the old value. Second order takes 2
    // * old - old2, for cell 1 that is 2 * 2.1 - 1.45 = 2.75. The factor 0.25 on the neighbours
    // agrees with 0.2 / (1 - 0.2) for F 61 = 0.2.
    const Case cases[] = {
        {"first order", [] {}, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double) { return t * old[c]; }},
        {"second order", [&] { Fint(208) = 1; Cf_old2 = old2_.data(); }, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double) { return t * (2.0 * old[c] - old2[c]); }},
        {"F 61 neighbour weighting", [] { Freal(61) = 0.2; }, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double nb) { return t * old[c] + 0.25 * nb; }},
        {"F 208 below 0", [] { Fint(208) = -1; }, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 482 1 outside slides", [] { Fint(482) = 1; }, 1, [](int, double, double) { return 0.0; },
         [](int, double, double, double) { return 0.0; }},
        {"F 482 1 in a slide", [] { Fint(482) = 1; SlideMode = 1; }, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 292 1", [] { Fint(292, 1) = 1; Freal(292, 2) = 4.0; }, 1,
         [](int, double t, double t2) { return t + t2; },
         [=](int c, double t, double t2, double) { return t * old[c] + t2 * cf[c]; }},
        {"F 292 5 with F 482 2", [] { Fint(292, 1) = 5; Freal(292, 2) = 4.0; Fint(482) = 2; }, 1,
         [](int, double t, double) { return t; }, [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 292 6 outside slides", [] { Fint(292, 1) = 6; Freal(292, 2) = 4.0; }, 1,
         [](int, double t, double) { return t; }, [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 292 6 in a slide", [] { Fint(292, 1) = 6; Freal(292, 2) = 4.0; SlideMode = 1; }, 1,
         [](int, double t, double t2) { return t + t2; },
         [=](int c, double t, double t2, double) { return t * old[c] + t2 * cf[c]; }},
        {"F 235 1", [] { Fint(235) = 1; }, 1, [=](int c, double t, double) { return tri(c) ? 2 * t : t; },
         [=](int c, double t, double, double) { return (tri(c) ? 2 * t : t) * old[c]; }},
        {"F 235 5", [] { Fint(235) = 5; }, 1, [](int, double t, double) { return t; },
         [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 292 2 on triangle cells", [] { Fint(292, 1) = 2; Freal(292, 2) = 4.0; }, 1,
         [=](int c, double t, double t2) { return tri(c) ? t + t2 : t; },
         [=](int c, double t, double t2, double) { return t * old[c] + (tri(c) ? t2 * cf[c] : 0.0); }},
        {"F 292 3 after two iterations", [] { Fint(292, 1) = 3; Freal(292, 2) = 4.0; Iter = 3; }, 1,
         [](int, double t, double t2) { return t + t2; },
         [=](int c, double t, double t2, double) { return t * old[c] + t2 * cf[c]; }},
        {"F 292 3 in iteration 2", [] { Fint(292, 1) = 3; Freal(292, 2) = 4.0; Iter = 2; }, 1,
         [](int, double t, double) { return t; }, [=](int c, double t, double, double) { return t * old[c]; }},
        {"F 292 4 in a slide", [] { Fint(292, 1) = 4; Freal(292, 2) = 4.0; SlideMode = 1; }, 2,
         [](int, double t, double t2) { return t + t2; },
         [=](int c, double t, double t2, double) { return t * old[c] + t2 * cf[c]; }},
        {"F 292 1 without a pseudo step", [] { Fint(292, 1) = 1; Freal(292, 2) = 0.0; }, 1,
         [](int, double t, double) { return t; }, [=](int c, double t, double, double) { return t * old[c]; }},
        {"steady run", [] { Freal(17) = 1e-20; }, 1, [](int, double, double) { return 0.0; },
         [](int, double, double, double) { return 0.0; }},
    };
    for (const Case& k : cases) {
        // Puts back every option the table touches, so a row starts from the first-order form
        // whatever the row before it set.
        Fint(208) = 0;
        Freal(61) = 0.0;
        Fint(482) = 0;
        Fint(292, 1) = 0;
        Freal(292, 2) = 0.0;
        Fint(235) = 0;
        Freal(17) = 20.0;
        SlideMode = 0;
        Iter = 0;
        Cf_old2 = nullptr;
        reset();
        // Comes after the resets, otherwise they would wipe out the options of the row.
        k.set();
        Equation = k.equation;
        Cf = Cxvel;  // the same field for every equation of the table
        Cf_old = Cxvel_old;
        transientTerm(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            const double t = 1000.0 * Cvol[c] / 20.0, t2 = 1000.0 * Cvol[c] / 4.0;
            // A missing neighbour has index 0 and reads element 0 of the old field, so no separate
            // case is needed at the walls.
            const double nb = old[Ccelle[c]] * Cae[c] + old[Ccellw[c]] * Caw[c] + old[Ccelln[c]] * Can[c] +
                              old[Ccells[c]] * Cas[c] + old[Ccellt[c]] * Cat[c] + old[Ccellb[c]] * Cab[c];
            EXPECT_NEAR(Cap[c], cap0_[c] + k.cap(c, t, t2), 1e-9) << k.name << " cell " << c;
            double expected = source0_[c] + k.source(c, t, t2, nb);
            // With F 235 at 5 the source of a triangle cell is replaced by zero. The table can
            // only express additions, hence this exception.
            if (std::string(k.name) == "F 235 5" && tri(c)) expected = 0.0;
            EXPECT_NEAR(Csource[c], expected, 1e-9) << k.name << " cell " << c;
        }
    }
    // Comes from the row that switches F 292 on with a pseudo step of 0; that row falls back to
    // the plain time term.
    EXPECT_EQ(occurrences(log(), "without a positive pseudo time step"), 1);
}

TEST_F(TransientTerm, TriangleOptionsApplyToTheMomentumEquationsOnly) {
    build();
    // The option that clears the source of triangle cells for equation 1. For equation 5 those
    // cells must keep their source and get the usual time term.
    Fint(235) = 5;
    Equation = 5;
    Cf = Ckinen;
    Cf_old = Ckinen_old;
    transientTerm(1, NoCells);
    for (int c = 1; c <= NoCells; ++c) {
        const double t = 1000.0 * Cvol[c] / 20.0;
        EXPECT_NEAR(Csource[c], source0_[c] + t * Ckinen_old[c], 1e-9) << c;
    }
}

TEST_F(TransientTerm, SideColumnsOfBlockOneAreStiffened) {
    build();
    const BlockRecord& b = BlockTable[1];
    // Five columns, jstart to jstart + 4: two at the sides, two next to them and one in the
    // middle.
    ASSERT_EQ(b.jend - b.jstart, 4);
    struct Case {
        int f415, equation;
        bool scaled;
    };
    // F 415 at 1 scales equations 1 and 3 but not 5, and at 2 it scales equation 5 but not 2.
    const Case cases[] = {{1, 1, true}, {1, 3, true}, {1, 5, false}, {2, 5, true}, {2, 2, false}, {0, 1, false}};
    for (const Case& k : cases) {
        Fint(415) = k.f415;
        Equation = k.equation;
        Cf = Cxvel;
        // Whole range at once, and in two chunks split inside a column.
        for (int split : {0, 7}) {
            reset();
            if (split) {
                transientTerm(1, split);
                transientTerm(split + 1, NoCells);
            } else {
                transientTerm(1, NoCells);
            }
            for (int c = 1; c <= NoCells; ++c) {
                // The first row of cells has j = 2, because j = 1 lies outside the cells.
                const int j = iy(c) + 2;
                double factor = 1.0;
                // Across the five columns the factors are 4, 2, 1, 2, 4.
                if (k.scaled) factor = (j == b.jstart || j == b.jend) ? 4.0 : (j == b.jstart + 1 || j == b.jend - 1) ? 2.0 : 1.0;
                const double t = 1000.0 * Cvol[c] / 20.0;
                // The factor applies to the assembled coefficient and the time term together, so
                // the scaling has to follow the addition.
                EXPECT_NEAR(Cap[c], (cap0_[c] + t) * factor, 1e-9)
                    << "F 415 " << k.f415 << " equation " << k.equation << " split " << split << " cell " << c;
            }
        }
    }
}

TEST_F(TransientTerm, F61OfOneStopsTheRun) {
    build();
    Equation = 1;
    Cf = Cxvel;
    // A weight of the form F 61 / (1 - F 61), which fits the 0.25 found for 0.2 in the table
    // above, has no finite value at 1.
    Freal(61) = 1.0;
    EXPECT_EXIT(transientTerm(1, NoCells), ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error: F 61 must be below 1 in a transient run\n"), std::string::npos);
}

// --- top cells and corner cells --------------------------------------------

TEST_F(CoefficientTreatments, TopCellTreatmentByF357) {
    struct Case {
        const char* name;
        int option;
        double factor;
        int nz;
    };
    const Case cases[] = {
        {"0", 0, 1e30, 4},  {"1", 1, 1e30, 4},  {"2", 2, 1e30, 4},      {"-3", -3, 1e30, 4},
        {"-2", -2, 2.0, 4}, {"3", 3, 7.0, 4},   {"10", 10, 7.0, 4},     {"3 on two cells", 3, 7.0, 2},
        {"-1", -1, 1.0, 4}, {"-4", -4, 1.0, 4}, {"-9", -9, 1.0, 4},     {"0 on one cell", 0, 1e30, 1},
    };
    for (const Case& k : cases) {
        // The rows use different heights, so each one starts from a reset state with its own grid
        // and releases the arrays at the end.
        resetCaseState();
        build({2, 0, 2, k.nz});
        Fint(357, 1) = k.option;
        Freal(357, 2) = k.factor;
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 5.0;
            Cab[c] = 1.0;
            Csource[c] = 10.0 + c;
            Cpres[c] = 3000.0 + 100.0 * c;
        }
        topCellTreatment(1, NoCells);
        for (int c = 1; c <= NoCells; ++c) {
            const int level = iz(c), top = k.nz - 1;
            // In a column of one cell there is nothing below to connect to, so it is not treated
            // as a top cell.
            const bool isTop = level == top && top > 0;
            double cap = 5.0, cab = 1.0, src = 10.0 + c;
            switch (k.option) {
            case 0:
            case 1:
            case 2:
            case -3:
                if (isTop) {
                    // A huge diagonal outweighs the other terms and ties the top cell to the one
                    // below. Their centres lie 0.5 and 1.5 cell heights under the surface, so a
                    // pressure falling linearly to zero there has the ratio 1 / 3.
                    cap = 1e20;
                    cab = 1e20 / 3.0;  // cells of equal height
                    if (k.option == 1) src = 0.0;
                }
                if (k.option == 2 && level == 0) src = 0.0;
                // The source of the top cell is added to the cell below it. Numbering runs
                // upwards, so the top cell is c + 1 and its source was 10 + (c + 1). The top cell
                // keeps its own.
                if (k.option == -3 && level == top - 1 && top > 0) src += 10.0 + (c + 1);
                break;
            case -2:
                if (isTop) {
                    // Pressure relative to the weight of a water column as high as Ckdist. At q =
                    // 1 the fourth power is 1, so cap = 5 * (1 + 2) = 15 and cab = 1 + 15 * 2 / 3
                    // = 11. The new cap is used for cab, so the order of the two lines matters.
                    const double q = Cpres[c] / (9810.0 * Ckdist[c]);
                    const double x = q * q * q * q;
                    cap = 5.0 * (1.0 + 2.0 * x);
                    cab = 1.0 + cap * 2.0 * x * 0.3333333333;
                }
                break;
            default:
                if (k.option >= 3) {
                    // k-th cell down from the top, while two cells lie below it.
                    const int kdown = top - level;
                    // With four levels this holds for level 3 (kdown 0) and level 2 (kdown 1),
                    // whatever the option from 3 up. Two cells in height leave none.
                    if (level >= 2 && kdown < k.option) {
                        cap += 7.0;
                        // The ratio of the depths of the two cell centres: 1 / 3 for the top cell
                        // and 3 / 5 for the next, so a factor of 7 adds 2.333 and 4.2.
                        cab += 7.0 * (2.0 * kdown + 1.0) / (2.0 * kdown + 3.0);
                    }
                }
                break;
            }
            EXPECT_DOUBLE_EQ(Cap[c], cap) << "F 357 " << k.name << " cell " << c;
            EXPECT_DOUBLE_EQ(Cab[c], cab) << "F 357 " << k.name << " cell " << c;
            EXPECT_DOUBLE_EQ(Csource[c], src) << "F 357 " << k.name << " cell " << c;
        }
        releaseCaseArrays();
    }
}

TEST_F(CoefficientTreatments, CornerCellsTakeTheLargestScaledNeighbourInCellOrder) {
    // A 3 x 3 plan of single cells: corners have two neighbours, edges three.
    build({3, 0, 3, 1});
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 1.0;
    const int centre = boxCell(spec_, 1, 1, 0), edge = boxCell(spec_, 1, 0, 0);
    // The centre has the largest value but touches no corner, so 50 must not appear in any other
    // cell.
    Cap[centre] = 50.0;
    Cap[edge] = 20.0;
    cornerCellDiagonal(1, NoCells);
    EXPECT_EQ(Cap[centre], 50.0);  // four neighbours
    EXPECT_EQ(Cap[edge], 20.0);    // three
    // The corners next to the raised edge cell take its value.
    EXPECT_EQ(Cap[boxCell(spec_, 0, 0, 0)], 20.0);
    EXPECT_EQ(Cap[boxCell(spec_, 2, 0, 0)], 20.0);
    // The neighbours of these corners still hold 1, so nothing is raised.
    EXPECT_EQ(Cap[boxCell(spec_, 0, 2, 0)], 1.0);
    EXPECT_EQ(Cap[boxCell(spec_, 2, 2, 0)], 1.0);
    releaseCaseArrays();
    resetCaseState();

    // A line of three cells: each is a corner cell; the last one sees the
    // middle one already raised.
    build({1, 0, 3, 1});
    // Cell 2 is raised from 1 to 5 by cell 1, and cell 3 then takes 5 from cell 2. Working from
    // the original values would leave cell 3 at 2, so the order of the cells is part of the
    // result.
    const double start[3] = {5.0, 1.0, 2.0};
    for (int c = 1; c <= 3; ++c) Cap[c] = start[c - 1];
    cornerCellDiagonal(1, 3);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Cap[c], 5.0) << c;
    releaseCaseArrays();
    resetCaseState();

    // Two columns of different height on a sloping bed.
    build({2, 0, 1, 1, 1.0, 1.0, 0.5, 0.0, 0.0, 0.0, 0.2});
    ASSERT_NE(Ckdist[1], Ckdist[2]);
    Cap[1] = 1.0;
    Cap[2] = 10.0;
    cornerCellDiagonal(1, 2);
    // The neighbour's value is scaled by the ratio of Ckdist, own over neighbour, before it is
    // compared.
    EXPECT_DOUBLE_EQ(Cap[1], 10.0 * Ckdist[1] / Ckdist[2]);
    // Cell 2 sees the raised cell 1 scaled back, which is 10 again apart from rounding; max allows
    // for a last digit above it.
    EXPECT_DOUBLE_EQ(Cap[2], std::max(10.0, Cap[1] * Ckdist[2] / Ckdist[1]));
}

// Under wind a velocity equation's central coefficient holds at least the
// water leaving its cell. A line of three cells; the middle one is a mass
// source of the unconverged continuity, sending 3 kg/s to one neighbour and
// 5 kg/s to the other.
TEST_F(CoefficientTreatments, UnderWindTheDiagonalHoldsTheWaterLeavingTheCell) {
    build({1, 0, 3, 1});
    // Set by hand to span every face of the grid.
    FaceFirst = 1;
    FaceLast = NoSurfaces;
    int between = 0;
    for (int f = 1; f <= NoSurfaces; ++f) {
        Fflux[f] = 0.0;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 < 1 || c2 < 1) continue;
        // In a line of three cells the middle one belongs to both interior faces; the sign choice
        // below depends on it.
        ASSERT_TRUE(c1 == 2 || c2 == 2) << f;
        // Positive Fflux runs from Fcell1 to Fcell2.
        const double out = between++ == 0 ? 3.0 : 5.0;
        // The sign depends on which side cell 2 is stored, so the water leaves it through both
        // faces.
        Fflux[f] = c1 == 2 ? out : -out;
    }
    ASSERT_EQ(between, 2);
    // Puts Cap back between checks, as the treatment overwrites it.
    auto assembled = [] {
        Cap[1] = 1.0;
        Cap[2] = 0.5;  // the inflow and the diffusion it would have
        Cap[3] = 10.0;
    };

    Freal(52, 1) = 0.0;
    EXPECT_FALSE(outflowDiagonalDue());

    Freal(52, 1) = 10.0;
    ASSERT_TRUE(outflowDiagonalDue());
    assembled();
    // Comes before outflowDiagonal. The later calls in this test do not repeat it, since the
    // fluxes stay the same and only Cap is set anew.
    prepareOutflowDiagonal();
    outflowDiagonal(1, 3);
    // 3 + 5 = 8 kg/s leave the cell, more than the 0.5 assembled, so the outflow takes its place.
    EXPECT_EQ(Cap[2], 8.0);
    EXPECT_EQ(Cap[1], 1.0);   // water only comes in
    EXPECT_EQ(Cap[3], 10.0);

    // Only the cells of the range; a balanced cell keeps its coefficient.
    assembled();
    outflowDiagonal(1, 1);
    EXPECT_EQ(Cap[2], 0.5);
    // 9 is above the outflow of 8 and has to stay: the larger of the two is taken, not their sum.
    Cap[2] = 9.0;
    outflowDiagonal(2, 2);
    EXPECT_EQ(Cap[2], 9.0);
}
