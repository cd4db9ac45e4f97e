// Face mass fluxes: the velocity flux, the Rhie-Chow pressure term of every
// form, the whole-grid steps, the block-interface balance and the chunked
// launches.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/face_fluxes.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The eleven forms of the pressure term, each set on top of the defaults.
struct FormCase {
    const char* name;
    void (*set)();
    bool averages;    // F 61 averaging applies
    bool bottomRule;  // second F 69 integer > 9 switches the term off at bottom faces
};

const FormCase Forms[] = {
    {"F 36 11", [] { Fint(36) = 11; }, true, true},
    {"F 235 13", [] { Fint(235) = 13; }, false, false},
    {"plain", [] {}, true, true},
    {"F 113 2", [] { Fint(113) = 2; }, true, true},
    {"F 113 3", [] { Fint(113) = 3; }, true, true},
    {"F 113 4", [] { Fint(113) = 4; }, true, true},
    {"F 113 5", [] { Fint(113) = 5; }, false, true},
    {"F 113 6", [] { Fint(113) = 6; }, true, true},
    {"F 113 7", [] { Fint(113) = 7; }, true, true},
    {"F 113 8", [] { Fint(113) = 8; }, false, false},
    {"baroclinic", [] { Fint(113) = 9; Fint(69, 6) = 1; }, true, true},
};

// Case parameters that select a form, back to their defaults.
void clearForm() {
    Fint(36) = 0;
    Fint(235) = 0;
    Fint(113) = 0;
    Fint(69, 6) = 0;
}

}  // namespace

class FaceFluxes : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetFaceFluxNotes();
        threadsBefore_ = omp_get_max_threads();
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // A channel of 5 x 4 x 4 cells (every direction has faces whose far cells
    // both exist) with CinvAp differing from cell to cell.
    void build(BoxGridShape s = BoxGridShape{5, 0, 4, 4}) {
        spec_ = s;
        buildBoxGrid(s);
        for (int c = 1; c <= NoCells; ++c) CinvAp[c] = 1e-3 * (1 + c % 3);
    }

    void setVelocity(double u, double v, double w) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = u;
            Cyvel[c] = v;
            Czvel[c] = w;
        }
    }
    void setPressure(const std::function<double(int)>& p) {
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = p(c);
    }
    // Position of a cell on the box lattice.
    int ix(int c) const { return (c - 1) / (spec_.ny * spec_.nz); }
    int iy(int c) const { return (c - 1) / spec_.nz % spec_.ny; }
    int iz(int c) const { return (c - 1) % spec_.nz; }

    // Velocity flux of a face from the cell velocities (a uniform field).
    double velocityFlux(int f) const {
        const int c = Fcell1[f];
        return Cxvel[c] * Fax[f] + Cyvel[c] * Fay[f] + Czvel[c] * Faz[f];
    }
    // The pressure term of a face after a call, in m3/s.
    double pressureTerm(int f) const { return Fflux[f] / 1000.0 - velocityFlux(f); }

    std::vector<int> interiorFaces() const {
        std::vector<int> out;
        for (int f = 1; f <= NoSurfaces; ++f)
            if (Fcell1[f] && Fcell2[f]) out.push_back(f);
        return out;
    }
    // Interior faces whose cells both have a cell beyond them on the face line.
    std::vector<int> centralFaces() const {
        std::vector<int> out;
        for (int f : interiorFaces())
            if (Fcell11[f] && Fcell22[f]) out.push_back(f);
        return out;
    }
    bool lateral(int f) const { return Ftype1[f] >= 1 && Ftype1[f] <= 4; }

    void checkerboard(double amplitude) {
        setPressure([this, amplitude](int c) { return (ix(c) + iy(c) + iz(c)) % 2 ? -amplitude : amplitude; });
    }

    BoxGridShape spec_;
    int threadsBefore_ = 1;
};

TEST_F(FaceFluxes, BoundaryFacesGetZeroAndUniformVelocityIsExactInEveryForm) {
    Freal(17) = 1.0;  // keeps the previous velocities
    build();
    const double U = 0.7, V = -0.3, W = 0.2;
    for (const FormCase& form : Forms) {
        SCOPED_TRACE(form.name);
        clearForm();
        form.set();
        setVelocity(U, V, W);
        setPressure([](int) { return 5000.0; });
        struct Pass {
            double f61, oldFactor, fluxFactor;
        };
        // Equal previous velocities change nothing; previous velocities of 0
        // halve the flux where the averaging applies.
        const Pass passes[] = {{0.0, 0.0, 1.0}, {0.5, 1.0, 1.0}, {0.5, 0.0, form.averages ? 0.5 : 1.0}};
        for (const Pass& pass : passes) {
            Freal(61) = pass.f61;
            for (int c = 1; c <= NoCells; ++c) {
                Cxvel_old[c] = pass.oldFactor * U;
                Cyvel_old[c] = pass.oldFactor * V;
                Czvel_old[c] = pass.oldFactor * W;
            }
            for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 123.0;
            faceFluxes(1, NoSurfaces);
            for (int f = 1; f <= NoSurfaces; ++f) {
                if (!Fcell1[f] || !Fcell2[f]) {
                    ASSERT_EQ(Fflux[f], 0.0) << f;
                } else {
                    const double u = pass.fluxFactor * U, v = pass.fluxFactor * V, w = pass.fluxFactor * W;
                    ASSERT_EQ(Fflux[f], 1000.0 * (u * Fax[f] + v * Fay[f] + w * Faz[f])) << f;
                }
            }
        }
    }
}

TEST_F(FaceFluxes, LinearPressureGivesNoPressureTermInAnyForm) {
    build();
    for (const FormCase& form : Forms) {
        SCOPED_TRACE(form.name);
        clearForm();
        form.set();
        setVelocity(0.4, 0.1, 0.05);
        setPressure([](int c) { return 100.0 * Cxcenter[c] - 200.0 * Cycenter[c] + 400.0 * Czcenter[c]; });
        faceFluxes(1, NoSurfaces);
        for (int f : interiorFaces()) ASSERT_NEAR(pressureTerm(f), 0.0, 1e-12) << f;
    }
}

TEST_F(FaceFluxes, CheckerboardPressureIsDampedInEveryForm) {
    build();
    ASSERT_FALSE(centralFaces().empty());
    for (const FormCase& form : Forms) {
        SCOPED_TRACE(form.name);
        clearForm();
        form.set();
        setVelocity(1.0, 0.5, 0.1);
        checkerboard(1000.0);
        faceFluxes(1, NoSurfaces);
        for (int f : centralFaces()) {
            const double jump = Cpres[Fcell2[f]] - Cpres[Fcell1[f]];
            ASSERT_LT(pressureTerm(f) * jump, 0.0) << f;
        }
    }
    // In the plain form the slopes vanish and the term is the face jump alone:
    // R = -(p2 - p1) (w1 CinvAp1 + w2 CinvAp2) InvRelaxU |F 21| A^2.
    clearForm();
    InvRelaxU = 2.0;
    faceFluxes(1, NoSurfaces);
    for (int f : centralFaces()) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double k = 0.5 * (CinvAp[c1] + CinvAp[c2]) * 2.0 * Fareas[f] * Fareas[f];
        EXPECT_NEAR(pressureTerm(f), -(Cpres[c2] - Cpres[c1]) * k, 1e-12) << f;
    }
}

TEST_F(FaceFluxes, RhieChowFactorIsTakenByItsSize) {
    build();
    setVelocity(0.3, 0.2, 0.1);
    checkerboard(500.0);
    auto fluxesWith = [](double f21) {
        Freal(21) = f21;
        faceFluxes(1, NoSurfaces);
        return std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1);
    };
    const std::vector<double> one = fluxesWith(1.0), minusOne = fluxesWith(-1.0), two = fluxesWith(2.0),
                              none = fluxesWith(0.0);
    EXPECT_EQ(one, minusOne);
    for (int f : centralFaces()) {
        const double q = 1000.0 * velocityFlux(f);
        EXPECT_EQ(none[f - 1], q) << f;
        EXPECT_NEAR(two[f - 1] - q, 2.0 * (one[f - 1] - q), 1e-9) << f;
    }
}

TEST_F(FaceFluxes, LinearVelocityIsInterpolatedExactlyBetweenUnequalCells) {
    build(BoxGridShape{4, 0, 1, 1});
    // The face between the first two cells lies 0.25 from the first centre and
    // 0.75 from the second; u = x measured from the first centre.
    const int c1 = boxCell(spec_, 0, 0, 0), c2 = boxCell(spec_, 1, 0, 0), f = Csurfe[c1];
    Fdist1[f] = 0.25;
    Fdist2[f] = 0.75;
    setVelocity(0.0, 0.0, 0.0);
    Cxvel[c1] = 0.0;
    Cxvel[c2] = 1.0;
    Freal(21) = 0.0;
    faceFluxes(f, f);
    EXPECT_DOUBLE_EQ(Fflux[f], 1000.0 * 0.25 * Fax[f]);
}

TEST_F(FaceFluxes, PiezometricFormComparesLevelsOnLateralFacesOnly) {
    build();
    // Centres moved to scattered levels under a hydrostatic pressure: the
    // piezometric level is flat, the plain pressure is not.
    for (int c = 1; c <= NoCells; ++c) Czcenter[c] = 0.1 * ((c * 7) % 5) + 0.03 * iz(c);
    setPressure([](int c) { return -9810.0 * Czcenter[c]; });
    setVelocity(0.0, 0.0, 0.0);
    faceFluxes(1, NoSurfaces);
    const std::vector<double> plain(Fflux + 1, Fflux + NoSurfaces + 1);
    Fint(36) = 11;
    faceFluxes(1, NoSurfaces);
    int lateralWithTerm = 0;
    for (int f : centralFaces()) {
        if (lateral(f)) {
            EXPECT_EQ(Fflux[f], 0.0) << f;
            if (plain[f - 1] != 0.0) ++lateralWithTerm;
        } else {
            EXPECT_EQ(Fflux[f], plain[f - 1]) << f;
        }
    }
    EXPECT_GT(lateralWithTerm, 0);
}

TEST_F(FaceFluxes, OneSidedSlopesWhereAFarCellIsMissing) {
    // A row of four cells; p = 100 i^3 (i = 0..3) so that no slope form is exact.
    build(BoxGridShape{4, 0, 1, 1});
    auto cell = [this](int i) { return boxCell(spec_, i, 0, 0); };
    setPressure([this](int c) { return 100.0 * ix(c) * ix(c) * ix(c); });
    setVelocity(0.0, 0.0, 0.0);
    const int west = Csurfe[cell(0)], middle = Csurfe[cell(1)], east = Csurfe[cell(2)];
    ASSERT_EQ(Fcell11[west], 0);
    ASSERT_EQ(Fcell22[east], 0);
    // Weight 0.75 for the first cell of the two outer faces.
    for (int f : {west, east}) {
        Fdist1[f] = 0.25;
        Fdist2[f] = 0.75;
    }
    struct Case {
        int f113;
        double f94;
        int face;
        double bracket;  // w1 g1 + w2 g2 - (p2 - p1), worked by hand
    };
    const Case cases[] = {
        // first cell without far cell: g1 = p2 - p1 = 100, g2 = 0.5 (800 - 0) = 400
        {3, -0.001, west, 0.75 * 100 + 0.25 * 400 - 100},
        // last cell without far cell: g1 = 0.5 (2700 - 100) = 1300, g2 = p2 - p1 = 1900
        {3, -0.001, east, 0.75 * 1300 + 0.25 * 1900 - 1900},
        // g1 = 0.5 (4 p2 - 3 p1 - p(a2)) = 0.5 (400 - 0 - 800) = -200
        {5, -0.001, west, 0.75 * -200 + 0.25 * 400 - 100},
        // g2 = 0.5 (3 p2 - 4 p1 + p(a1)) = 0.5 (8100 - 3200 + 100) = 2500
        {5, -0.001, east, 0.75 * 1300 + 0.25 * 2500 - 1900},
        // half weights: 0.5 (g1 + g2) equals the face jump for these slopes
        {6, -0.001, west, 0.0},
        {6, -0.001, east, 0.0},
        // single-cell columns thinner (0.25) than the first F 94 value
        {5, 0.3, west, 0.0},
        {5, 0.2, west, 0.75 * -200 + 0.25 * 400 - 100},
        // plain form: no term without both far cells
        {0, -0.001, west, 0.0},
        {0, -0.001, east, 0.0},
        // both far cells: g1 = 0.5 (800 - 0) = 400, g2 = 0.5 (2700 - 100) = 1300
        {0, -0.001, middle, 0.5 * 400 + 0.5 * 1300 - 700},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 113 " << k.f113 << " face " << k.face << " F 94 " << k.f94);
        Fint(113) = k.f113;
        Freal(94, 1) = k.f94;
        faceFluxes(1, NoSurfaces);
        const int c1 = Fcell1[k.face], c2 = Fcell2[k.face];
        const double w1 = Fdist2[k.face] / (Fdist1[k.face] + Fdist2[k.face]);
        const double K = (w1 * CinvAp[c1] + (1 - w1) * CinvAp[c2]) * InvRelaxU * Fareas[k.face] * Fareas[k.face];
        EXPECT_NEAR(Fflux[k.face], 1000.0 * k.bracket * K, 1e-9);
    }
}

TEST_F(FaceFluxes, BottomFacesLoseTheTermWithTheSecondF69Integer) {
    build();
    setVelocity(1.0, 0.5, 0.1);
    checkerboard(1000.0);
    for (const FormCase& form : Forms) {
        SCOPED_TRACE(form.name);
        clearForm();
        form.set();
        Fint(69, 2) = 0;
        faceFluxes(1, NoSurfaces);
        const std::vector<double> before(Fflux + 1, Fflux + NoSurfaces + 1);
        Fint(69, 2) = 10;
        faceFluxes(1, NoSurfaces);
        for (int f : centralFaces()) {
            const bool bottom = Ftype1[f] == 5 || Ftype2[f] == 5;
            ASSERT_NE(before[f - 1], 1000.0 * velocityFlux(f)) << f;
            if (bottom && form.bottomRule)
                ASSERT_EQ(Fflux[f], 1000.0 * velocityFlux(f)) << f;
            else
                ASSERT_EQ(Fflux[f], before[f - 1]) << f;
        }
    }
}

TEST_F(FaceFluxes, VariantExtras) {
    build();
    setVelocity(0.01, 0.01, 0.01);
    checkerboard(1000.0);
    const int tri = boxCell(spec_, 2, 1, 1);
    auto touchesTri = [tri](int f) { return Fcell1[f] == tri || Fcell2[f] == tri; };

    // Plain fluxes for comparison.
    faceFluxes(1, NoSurfaces);
    const std::vector<double> plain(Fflux + 1, Fflux + NoSurfaces + 1);
    auto plainTerm = [&](int f) { return plain[f - 1] / 1000.0 - velocityFlux(f); };

    // F 113 4 and 7: |R| limited to 0.2 |Q| with the sign of R.
    for (int v : {4, 7}) {
        Fint(113) = v;
        faceFluxes(1, NoSurfaces);
        for (int f : centralFaces()) {
            const double q = velocityFlux(f);
            ASSERT_NEAR(pressureTerm(f), std::copysign(0.2 * std::fabs(q), plainTerm(f)), 1e-15) << v << " " << f;
        }
    }

    // F 113 8: limited at triangle cells only; F 235 13: K doubled there.
    Ctrekant[tri] = 5;
    Fint(113) = 8;
    faceFluxes(1, NoSurfaces);
    for (int f : centralFaces()) {
        const double q = velocityFlux(f);
        if (touchesTri(f))
            ASSERT_NEAR(pressureTerm(f), std::copysign(0.2 * std::fabs(q), plainTerm(f)), 1e-15) << f;
        else
            ASSERT_NEAR(pressureTerm(f), plainTerm(f), 1e-12) << f;
    }
    Fint(113) = 0;
    Fint(235) = 13;
    faceFluxes(1, NoSurfaces);
    for (int f : centralFaces())
        ASSERT_NEAR(pressureTerm(f), (touchesTri(f) ? 2.0 : 1.0) * plainTerm(f), 1e-12) << f;
    Fint(235) = 0;
    Ctrekant[tri] = 0;

    // F 113 2: side faces lower than F 86 carry nothing; top and bottom faces
    // (height 0) keep their flux.
    const int lowSide = Csurfe[boxCell(spec_, 1, 1, 1)], high = Csurfn[boxCell(spec_, 1, 1, 1)];
    const int flat = Csurft[boxCell(spec_, 1, 1, 1)];
    Fdepth[lowSide] = 0.1;
    Freal(86) = 0.3;
    Fint(113) = 2;
    faceFluxes(1, NoSurfaces);
    EXPECT_EQ(Fflux[lowSide], 0.0);
    EXPECT_EQ(Fflux[high], plain[high - 1]);
    EXPECT_EQ(Fflux[flat], plain[flat - 1]);
    EXPECT_NE(Fflux[flat], 0.0);
}

TEST_F(FaceFluxes, BaroclinicFormAddsTheDensityGradients) {
    build();
    setVelocity(0.0, 0.0, 0.0);
    setPressure([](int) { return 1000.0; });
    for (int c = 1; c <= NoCells; ++c) {
        Cdensitygrad[c] = 2.0 + c % 4;
        Cdensitygradx[c] = -1.0 - c % 3;
    }
    for (int f = 1; f <= NoSurfaces; ++f) Fdensitygrad[f] = 0.5 + f % 2;
    for (int v : {0, 9, 100}) {
        SCOPED_TRACE(v);
        Fint(113) = v;
        Fint(69, 6) = 1;
        faceFluxes(1, NoSurfaces);
        for (int f : centralFaces()) {
            const int c1 = Fcell1[f], c2 = Fcell2[f];
            const double K = 0.5 * (CinvAp[c1] + CinvAp[c2]) * InvRelaxU * Fareas[f] * Fareas[f];
            double bracket = 0.0;
            if (Ftype2[f] == 1) bracket = 0.25 * (Cdensitygrad[c1] + Cdensitygrad[c2]) - Fdensitygrad[f];
            if (Ftype1[f] == 2) bracket = 0.25 * (Cdensitygradx[c1] + Cdensitygradx[c2]) - Fdensitygrad[f];
            ASSERT_NEAR(Fflux[f], 1000.0 * bracket * K, 1e-12) << f;
        }
    }
}

TEST_F(FaceFluxes, UnknownFormFallsBackToThePlainFormWithOneNote) {
    build();
    setVelocity(0.2, 0.1, 0.0);
    checkerboard(700.0);
    faceFluxes(1, NoSurfaces);
    const std::vector<double> plain(Fflux + 1, Fflux + NoSurfaces + 1);
    struct Case {
        int f113, sixth;
    };
    for (const Case& k : {Case{9, 0}, Case{100, -2}, Case{0, -1}, Case{50, 0}}) {
        Fint(113) = k.f113;
        Fint(69, 6) = k.sixth;
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = -5.0;
        faceFluxes(1, NoSurfaces);
        EXPECT_EQ(std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1), plain) << k.f113 << " " << k.sixth;
    }
    const std::string note = "Warning: F 113 = 9 with sixth F 69 integer 0 has no face-flux form, the plain form is used\n";
    EXPECT_EQ(occurrences(log(), note), 1);
    EXPECT_EQ(occurrences(log(), "has no face-flux form"), 1);
}

TEST_F(FaceFluxes, DivergenceFreeFieldLeavesNoCellImbalance) {
    build(BoxGridShape{5, 0, 4, 4, 1.0, 1.0, 0.5});
    // u = y + z, v = x - z, w = x + y under hydrostatic pressure.
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = Cycenter[c] + Czcenter[c];
        Cyvel[c] = Cxcenter[c] - Czcenter[c];
        Czvel[c] = Cxcenter[c] + Cycenter[c];
    }
    setPressure([](int c) { return 9810.0 * (2.0 - Czcenter[c]); });
    faceFluxes(1, NoSurfaces);
    int checked = 0;
    for (int c = 1; c <= NoCells; ++c) {
        const int faces[6] = {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c], Csurft[c], Csurfb[c]};
        bool inner = true;
        for (int f : faces) inner = inner && Fcell1[f] && Fcell2[f];
        if (!inner) continue;
        const double out = Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] +
                           Fflux[Csurft[c]] - Fflux[Csurfb[c]];
        EXPECT_NEAR(out, 0.0, 1e-10) << c;
        ++checked;
    }
    EXPECT_EQ(checked, 3 * 2 * 2);
}

TEST_F(FaceFluxes, InterfaceFacesAreZeroWhereverTheyLie) {
    Fint(65, 4) = 10;
    build();
    setVelocity(1.0, 1.0, 1.0);
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 77.0;
    const std::vector<int> inner = interiorFaces();
    const int first = inner[10], last = inner[30];
    NoInterfaceFaces = 2;
    InterfaceFace[1] = inner[20];  // inside the range
    InterfaceFace[2] = inner[40];  // outside
    faceFluxes(first, last);
    for (int f = 1; f <= NoSurfaces; ++f) {
        if (f == inner[20] || f == inner[40]) {
            EXPECT_EQ(Fflux[f], 0.0) << f;
        } else if (f < first || f > last) {
            EXPECT_EQ(Fflux[f], 77.0) << f;
        } else if (Fcell1[f] && Fcell2[f]) {
            EXPECT_NE(Fflux[f], 77.0) << f;
        }
    }
}

TEST_F(FaceFluxes, NonConformalSideCarriesTheSumOfItsNeighbours) {
    Fint(137) = 1;
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = 0.05 * c;
        Czvel[c] = 0.0;
    }
    faceFluxes(1, NoSurfaces);
    const std::vector<double> base(Fflux + 1, Fflux + NoSurfaces + 1);
    auto was = [&base](int f) { return base[f - 1]; };

    // Cell (1, 1, 0) against three cells of the neighbouring column on each side.
    const int c = boxCell(spec_, 1, 1, 0);
    struct Side {
        int* count;
        int** list;
        int first;
        const int* own;
        const int* theirs;
    };
    const Side sides[] = {
        {CnoEast, CnbEast, boxCell(spec_, 2, 1, 0), Csurfe, Csurfw},
        {CnoWest, CnbWest, boxCell(spec_, 0, 1, 0), Csurfw, Csurfe},
        {CnoSouth, CnbSouth, boxCell(spec_, 1, 0, 0), Csurfs, Csurfn},
        {CnoNorth, CnbNorth, boxCell(spec_, 1, 2, 0), Csurfn, Csurfs},
    };
    for (const Side& s : sides) {
        s.count[c] = 3;
        s.list[c][0] = s.first;
    }
    faceFluxes(1, NoSurfaces);
    for (const Side& s : sides) {
        const double expected = was(s.theirs[s.first]) + was(s.theirs[s.first + 1]) + was(s.theirs[s.first + 2]);
        EXPECT_EQ(Fflux[s.own[c]], expected);
        EXPECT_NE(expected, was(s.own[c]));
    }
}

TEST_F(FaceFluxes, ThinCellClampLimitsFlatCellsOnly) {
    for (double dz : {0.1, 0.5}) {
        SCOPED_TRACE(dz);
        // Plan 10 m x 10 m: r = 2 dz / 20 is 0.005 for dz 0.1 and 0.025 for 0.5.
        releaseCaseArrays();
        build(BoxGridShape{3, 0, 3, 3, 10.0, 10.0, dz});
        Fint(203) = 4;
        const double r = dz / 20.0;
        for (double w : {1.0, -1.0}) {
            setVelocity(0.6, 0.8, w);  // horizontal speed 1
            setPressure([](int) { return 0.0; });
            faceFluxes(1, NoSurfaces);
            for (int f : interiorFaces()) {
                const double unclamped = 1000.0 * velocityFlux(f);
                if (Ftype1[f] == 6 && r < 0.01)
                    ASSERT_DOUBLE_EQ(Fflux[f], std::copysign(r * 1000.0 * Fareas[f], w)) << f;
                else
                    ASSERT_EQ(Fflux[f], unclamped) << f;
            }
        }
    }
}

// Only F 36 50 opens the top faces; the Coriolis switch leaves them shut, and
// so does the top-cell storage of a transient run (F 419 2), whose level
// follows the stored water: water through the surface would leave uncounted.
TEST_F(FaceFluxes, SurfaceFacesTakeTheVelocityOfTheirCell) {
    Freal(17) = 1.0;
    build();
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.1 * c;
        Cyvel[c] = -0.02 * c;
        Czvel[c] = 0.01 * c;
        Cxvel_old[c] = Cyvel_old[c] = Czvel_old[c] = 0.0;
    }
    struct Case {
        int f36, f51;
        double f61;
        bool applies;
        double factor;
        int f419 = 0;
        double dt = 1.0;
    };
    for (const Case& k : {Case{50, 0, 0.0, true, 1.0}, Case{0, 1, 0.0, false, 1.0}, Case{50, 0, 0.5, true, 0.5},
                          Case{0, 0, 0.0, false, 1.0}, Case{50, 0, 0.0, false, 1.0, 2},
                          Case{50, 0, 0.0, true, 1.0, 2, 0.0}, Case{50, 0, 0.0, true, 1.0, 1}}) {
        SCOPED_TRACE(::testing::Message() << k.f36 << " " << k.f51 << " " << k.f61 << " F 419 " << k.f419
                                          << " dt " << k.dt);
        Fint(36) = k.f36;
        F51Flag = k.f51;
        Freal(61) = k.f61;
        Fint(419) = k.f419;
        Freal(17) = k.dt;
        faceFluxes(1, NoSurfaces);
        for (int f = 1; f <= NoSurfaces; ++f) {
            const int c = Fcell1[f];
            if (Fcell2[f] || !c || Ftype1[f] != 6) continue;  // the open water surface
            const double expected =
                k.applies ? 1000.0 * k.factor * (Cxvel[c] * Fax[f] + Cyvel[c] * Fay[f] + Czvel[c] * Faz[f]) : 0.0;
            ASSERT_DOUBLE_EQ(Fflux[f], expected) << f;
            ASSERT_NE(Faz[f], 0.0);
        }
    }
}

class BlockBalance : public FaceFluxes {
protected:
    // Two blocks of 2 x 3 x 2 cells. The faces between them are shared, so
    // block 2's first column is given the faces of its own east side as
    // "west faces" to make two sides with sums of their own.
    void SetUp() override {
        FaceFluxes::SetUp();
        build(BoxGridShape{2, 2, 3, 2});
        for (int iy = 0; iy < spec_.ny; ++iy)
            for (int iz = 0; iz < spec_.nz; ++iz) {
                sideA_.push_back(Csurfe[boxCell(spec_, 1, iy, iz)]);
                const int b = boxCell(spec_, 2, iy, iz);
                Csurfw[b] = Csurfe[b];
                sideB_.push_back(Csurfw[b]);
            }
    }
    // Spreads a side's sum unevenly over its faces.
    void load(const std::vector<int>& side, double sum) {
        double weights = 0;
        for (std::size_t k = 0; k < side.size(); ++k) weights += k + 1.0;
        for (std::size_t k = 0; k < side.size(); ++k) Fflux[side[k]] = sum * (k + 1.0) / weights;
    }
    double sum(const std::vector<int>& side) const {
        double s = 0;
        for (int f : side) s += Fflux[f];
        return s;
    }
    std::vector<int> sideA_, sideB_;
};

TEST_F(BlockBalance, BothSidesCarryTheMeanOfTheirSums) {
    Fint(348) = 1;
    load(sideA_, 100.0);
    load(sideB_, 120.0);
    const double firstA = Fflux[sideA_[0]], firstB = Fflux[sideB_[0]];
    balanceBlockFluxes();
    EXPECT_NEAR(sum(sideA_), 110.0, 1e-12);
    EXPECT_NEAR(sum(sideB_), 110.0, 1e-12);
    EXPECT_DOUBLE_EQ(Fflux[sideA_[0]], firstA * 1.1);
    EXPECT_DOUBLE_EQ(Fflux[sideB_[0]], firstB * 110.0 / 120.0);

    // Equal sums stay as they are.
    load(sideA_, 50.0);
    load(sideB_, 50.0);
    const std::vector<double> before(Fflux + 1, Fflux + NoSurfaces + 1);
    balanceBlockFluxes();
    EXPECT_EQ(std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1), before);
    EXPECT_EQ(log().find("not balanced"), std::string::npos);
}

TEST_F(BlockBalance, OtherValuesTakeBlock2EastFacesAgainstBlock1WestFaces) {
    Fint(348) = 2;
    // Block 2's first column, east faces, against block 1's last column, west faces.
    std::vector<int> a, b;
    for (int iy = 0; iy < spec_.ny; ++iy)
        for (int iz = 0; iz < spec_.nz; ++iz) {
            a.push_back(Csurfe[boxCell(spec_, 2, iy, iz)]);
            b.push_back(Csurfw[boxCell(spec_, 1, iy, iz)]);
        }
    for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    load(a, 30.0);
    load(b, 10.0);
    load(sideA_, 99.0);  // the F 348 1 east faces of block 1: not part of this balance
    balanceBlockFluxes();
    EXPECT_NEAR(sum(a), 20.0, 1e-12);
    EXPECT_NEAR(sum(b), 20.0, 1e-12);
    EXPECT_NEAR(sum(sideA_), 99.0, 1e-12);
}

TEST_F(BlockBalance, SidesWithoutAUsableSumStayAsTheyAre) {
    Fint(348) = 1;
    struct Case {
        double a, b;
    };
    for (const Case& k : {Case{0.0, 120.0}, Case{100.0, 0.0}, Case{-100.0, 120.0}, Case{1e-25, 1e-25}}) {
        SCOPED_TRACE(::testing::Message() << k.a << " " << k.b);
        load(sideA_, k.a);
        load(sideB_, k.b);
        const std::vector<double> before(Fflux + 1, Fflux + NoSurfaces + 1);
        balanceBlockFluxes();
        EXPECT_EQ(std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1), before);
    }
    EXPECT_EQ(occurrences(log(), "not balanced"), 1);
    EXPECT_NE(log().find("Warning: the fluxes between blocks 1 and 2 are not balanced, their side sums are 0 and 120\n"),
              std::string::npos);

    // One block only: nothing to balance.
    resetFaceFluxNotes();
    NoBlocks = 1;
    load(sideA_, 100.0);
    const std::vector<double> before(Fflux + 1, Fflux + NoSurfaces + 1);
    balanceBlockFluxes();
    EXPECT_EQ(std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1), before);
    EXPECT_NE(log().find("Warning: F 348 needs blocks 1 and 2 in the grid, the fluxes between them are not balanced\n"),
              std::string::npos);
}

TEST_F(BlockBalance, FaceFluxesBalanceLastWhenF348IsSet) {
    setVelocity(1.0, 0.0, 0.0);
    // Side B (block 2's east faces of its first column) runs faster.
    for (int iy = 0; iy < spec_.ny; ++iy)
        for (int iz = 0; iz < spec_.nz; ++iz) {
            Cxvel[boxCell(spec_, 2, iy, iz)] = 1.5;
            Cxvel[boxCell(spec_, 3, iy, iz)] = 1.5;
        }
    faceFluxes(1, NoSurfaces);
    const double a = sum(sideA_), b = sum(sideB_);
    ASSERT_NE(a, b);
    Fint(348) = 1;
    faceFluxes(1, NoSurfaces);
    EXPECT_NEAR(sum(sideA_), 0.5 * (a + b), 1e-9);
    EXPECT_NEAR(sum(sideB_), 0.5 * (a + b), 1e-9);
}

TEST_F(FaceFluxes, ChunkedLaunchesEqualTheSerialCallBitForBit) {
    Freal(17) = 1.0;
    Fint(65, 4) = 10;
    Fint(137) = 1;
    build(BoxGridShape{3, 3, 4, 4, 10.0, 10.0, 0.1});  // flat cells for the clamp
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel[c] = 0.3 + 0.01 * c;
        Cyvel[c] = 0.1 - 0.002 * c;
        Czvel[c] = 0.001 * (c % 7);
        Cxvel_old[c] = 0.9 * Cxvel[c];
        Cyvel_old[c] = 1.1 * Cyvel[c];
        Czvel_old[c] = Czvel[c];
        Cpres[c] = 1000.0 * ((c * 37) % 11);
    }
    // Every whole-grid step has work: an interface face on the surface, a
    // non-conformal side, flat cells, the surface faces and the block balance.
    NoInterfaceFaces = 1;
    InterfaceFace[1] = Csurft[boxCell(spec_, 1, 1, 3)];
    const int nc = boxCell(spec_, 3, 2, 0);
    CnoEast[nc] = 3;
    CnbEast[nc][0] = boxCell(spec_, 4, 2, 0);
    Freal(61) = 0.3;
    Fint(203) = 4;
    Fint(36) = 50;
    Fint(348) = 1;
    Fint(113) = 4;

    struct Range {
        int first, last;
    };
    const Range ranges[] = {{1, NoSurfaces}, {FaceFirst + 17, NoSurfaces - 40}, {5, 7}};
    for (const Range& range : ranges) {
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = -9.0;
        faceFluxes(range.first, range.last);
        const std::vector<double> serial(Fflux + 1, Fflux + NoSurfaces + 1);
        for (int threads : {1, 3, 4, 6}) {
            SCOPED_TRACE(::testing::Message() << range.first << ".." << range.last << " threads " << threads);
            omp_set_num_threads(threads);
            Fint(206) = 4;
            FaceFirst = range.first;
            FaceLast = range.last;
            for (auto launch : {&pressureCorrectionFluxChunks, &momentumEquationsFluxChunks,
                                &waterSolveMomentumFluxChunks, &waterSolvePressureFluxChunks}) {
                for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = -9.0;
                launch();
                ASSERT_EQ(std::vector<double>(Fflux + 1, Fflux + NoSurfaces + 1), serial);
            }
        }
    }
}
