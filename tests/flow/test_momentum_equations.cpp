// Momentum equations: the solve of U, V, W with its shared coefficients, the
// serial and chunked assemblies, the steady state of a channel under a
// pressure slope, and the drag and buoyancy sources.
#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/momentum_equations.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class MomentumEquations : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
    }
    void build(int nx = 5, int ny = 3, int nz = 4) {
        grid_ = BoxGridShape{};
        grid_.nx1 = nx;
        grid_.ny = ny;
        grid_.nz = nz;
        grid_.dx = 1.0;
        grid_.dy = 1.0;
        grid_.dz = 0.5;
        Freal(17) = 1.0;  // allocate the old fields
        buildBoxGrid(grid_);
        Freal(17) = 1e-20;
        TurbulenceModel = 4;  // constant viscosity F 72 + F 34
        Freal(72) = 1000.0;
        Freal(34) = 0.0;
        MomentumAssembled = 0;  // first assembly of the run: fluxes of the initialisation
        for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
        VelocityRelaxation = 0.5;
        InvRelaxU = 2.0;
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 1.0;
        for (int c = 1; c <= NoCells; ++c) {
            Croughness[c] = 0.01;
            Ckinen[c] = 1e-3;  // the wall shear of the rough law comes from k
            Cxvel[c] = 0.1;
        }
    }
    // Pressure without its hydrostatic part, p = a x: drives the flow along -x for a > 0.
    void pressureSlope(double a) {
        for (int c = 1; c <= NoCells; ++c) Cpres[c] = a * Cxcenter[c];
    }
    int cell(int ix, int iy, int iz) const { return boxCell(grid_, ix, iy, iz); }
    std::vector<double> copy(const double* a) const { return std::vector<double>(a, a + NoCells + 1); }
    BoxGridShape grid_;
};

}  // namespace

TEST_F(MomentumEquations, SolvesThreeComponents) {
    build();
    pressureSlope(-5.0);
    momentumEquations(1);
    EXPECT_EQ(Equation, 3);
    EXPECT_EQ(MomentumAssembled, 1);
    for (int eq = 1; eq <= 3; ++eq) EXPECT_TRUE(std::isfinite(MaxResidual[eq])) << eq;
    EXPECT_GT(MaxResidual[1], 0.0);
    const int c = cell(2, 1, 2);
    EXPECT_GT(Cxvel[c], 0.1);  // pushed along +x by the falling pressure
    EXPECT_GT(CinvAp[c], 0.0);
    // no vertical force: W stays at rest
    EXPECT_LT(std::fabs(Czvel[c]), 1e-3);
}

TEST_F(MomentumEquations, WithoutVerticalEquation) {
    build();
    pressureSlope(-5.0);
    for (int c = 1; c <= NoCells; ++c) Czvel[c] = 0.25;
    Fint(69, 4) = 1;
    momentumEquations(1);
    EXPECT_EQ(Equation, 3);
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Czvel[c], 0.25);
    // CinvAp belongs to U: V's central coefficient is what Cap now holds, and
    // U and V differ only by their wall faces.
    const int c = cell(2, 1, 2);
    EXPECT_GT(CinvAp[c], 0.0);
}

TEST_F(MomentumEquations, SharedCoefficientPasses) {
    struct Case {
        int k6u, k6v, k6w, passes;
    };
    const Case cases[] = {{0, 0, 0, 1}, {0, 2, 2, 2}, {0, 0, 2, 2}, {0, 2, 0, 3}};
    for (const Case& k : cases) {
        build();
        K6Scheme[1] = k.k6u;
        K6Scheme[2] = k.k6v;
        K6Scheme[3] = k.k6w;
        const int before = MomentumCoefficientPasses;
        momentumEquations(1);
        EXPECT_EQ(MomentumCoefficientPasses - before, k.passes) << k.k6v << " " << k.k6w;
    }
}

TEST_F(MomentumEquations, SerialAndChunkedAssembliesAgree) {
    struct Run {
        std::vector<double> u, v, w, cap, source;
        double residual[4];
    } runs[2];
    for (int r = 0; r < 2; ++r) {
        build();
        pressureSlope(-3.0);
        Fint(206) = r == 0 ? 0 : 4;
        Gint(50, 9) = 1;  // the same serial sweeps for both: only the assembly differs
        omp_set_num_threads(r == 0 ? 1 : 3);
        momentumEquations(1);
        momentumEquations(2);
        runs[r] = {copy(Cxvel), copy(Cyvel), copy(Czvel), copy(Cap), copy(Csource), {}};
        for (int eq = 1; eq <= 3; ++eq) runs[r].residual[eq] = MaxResidual[eq];
    }
    for (int c = 1; c <= NoCells; ++c) {
        ASSERT_NEAR(runs[0].u[c], runs[1].u[c], 1e-12) << c;
        ASSERT_NEAR(runs[0].v[c], runs[1].v[c], 1e-12) << c;
        ASSERT_NEAR(runs[0].w[c], runs[1].w[c], 1e-12) << c;
        ASSERT_NEAR(runs[0].cap[c], runs[1].cap[c], 1e-9) << c;
        ASSERT_NEAR(runs[0].source[c], runs[1].source[c], 1e-9) << c;
    }
    for (int eq = 1; eq <= 3; ++eq)
        EXPECT_NEAR(runs[0].residual[eq], runs[1].residual[eq], 1e-9 * (1.0 + std::fabs(runs[0].residual[eq])));
}

TEST_F(MomentumEquations, ChannelUnderPressureSlopeReachesSteadyState) {
    build(6, 3, 4);
    Freal(72) = 10.0;
    for (int eq = 1; eq <= 3; ++eq) K4Sweeps[eq] = 20;
    for (int c = 1; c <= NoCells; ++c) Ckinen[c] = 1e-2;
    pressureSlope(-2.0);
    double change = 0.0;
    for (int it = 1; it <= 1000; ++it) {
        const std::vector<double> before = copy(Cxvel);
        momentumEquations(1);
        change = 0.0;
        for (int c = 1; c <= NoCells; ++c) change = std::max(change, std::fabs(Cxvel[c] - before[c]));
    }

    EXPECT_LT(change, 1e-8);
    // Faster away from the side walls.
    EXPECT_GT(Cxvel[cell(3, 1, 2)], Cxvel[cell(3, 0, 2)]);
    EXPECT_GT(Cxvel[cell(3, 0, 2)], 0.0);
}

TEST_F(MomentumEquations, UnusableCentralCoefficientStops) {
    build(3, 3, 3);
    EXPECT_EXIT(
        {
            Freal(72) = 0.0;  // no viscosity: an inner cell has no coefficient at all
            for (int c = 1; c <= NoCells; ++c) Cxvel[c] = 0.0;
            momentumEquations(1);
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    EXPECT_NE(log().find("Error 2, Cap("), std::string::npos);
}

TEST_F(MomentumEquations, BedFormDrag) {
    build(2, 1, 3);
    Equation = 1;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 0.0;
        Cxvel[c] = 0.3;
        Cyvel[c] = 0.4;
    }
    for (int b = 1; b <= NoBedCells; ++b) Bformheight[b] = 0.0;
    bedFormDrag();
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cap[c], 0.0);
    const int bottom = cell(0, 0, 0);
    Bformheight[Cbedcell[bottom]] = 0.2;
    bedFormDrag();
    const double h = 1.5, d = 0.2, u = 0.5;
    const double ks = 1.1 * d * (1.0 - std::exp(-25.0 * d / (7.3 * h)));
    const double expected = (u / 3) * 14.511834319526628 * std::pow(ks, 0.333) / 3;
    for (int iz = 0; iz < 3; ++iz) EXPECT_NEAR(Cap[cell(0, 0, iz)], expected, 1e-12);
    EXPECT_EQ(Cap[cell(1, 0, 0)], 0.0);
}

TEST_F(MomentumEquations, RoughnessLayerDrag) {
    build(1, 1, 4);
    Freal(189, 2) = 2.0;
    Equation = 1;
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 0.0;
        Cxvel[c] = 0.1 * (c + 1);
        Cyvel[c] = 0.0;
    }
    // ks 0.6: the centres at 0.25 are dragged against a reference of the
    // cell centred at 0.75; the second cell (centre 0.75 > ks) is not.
    for (int c = 1; c <= NoCells; ++c) Croughness[c] = 0.6;
    const int c0 = cell(0, 0, 0), c1 = cell(0, 0, 1);
    roughnessLayerDrag(CellFirst, CellLast);
    const double uref = Cxvel[c1];
    EXPECT_NEAR(Cap[c0], std::max(0.0, 1000.0 * (Cxvel[c0] - 0.25 / 0.6 * uref)) * Cvol[c0] * 2.0, 1e-12);
    EXPECT_EQ(Cap[c1], 0.0);
    // ks above every centre below the top: no reference speed, the top cell untouched.
    for (int c = 1; c <= NoCells; ++c) {
        Cap[c] = 0.0;
        Croughness[c] = 10.0;
    }
    roughnessLayerDrag(CellFirst, CellLast);
    for (int iz = 0; iz < 3; ++iz) {
        const int c = cell(0, 0, iz);
        EXPECT_NEAR(Cap[c], 1000.0 * Cxvel[c] * Cvol[c] * 2.0, 1e-9) << iz;
    }
    EXPECT_EQ(Cap[cell(0, 0, 3)], 0.0);
    // W is never dragged; a one-cell column adds nothing.
    Equation = 3;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 0.0;
    roughnessLayerDrag(CellFirst, CellLast);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cap[c], 0.0);
    build(1, 1, 1);
    Equation = 1;
    Cap[1] = 0.0;
    roughnessLayerDrag(CellFirst, CellLast);
    EXPECT_EQ(Cap[1], 0.0);
}

TEST_F(MomentumEquations, SlideBlockFriction) {
    build(2, 2, 3);
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 0.0;
    slideBlockFriction();
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cap[c], 0.0);
    BlockTable[1].slide = 1;
    Freal(338) = 1000.0;
    slideBlockFriction();
    const int above = cell(1, 1, 1);
    EXPECT_NEAR(Cap[above], Fareas[Csurfb[above]] * 1000.0 / Ckdist[above], 1e-9);
    EXPECT_EQ(Cap[cell(1, 1, 0)], 0.0);
    EXPECT_EQ(Cap[cell(1, 1, 2)], 0.0);
}

TEST_F(MomentumEquations, TemperatureBuoyancyAndSedimentWeight) {
    build(1, 1, 2);
    std::vector<double> temperature(NoCells + 1, 12.0);
    double* rows[1] = {temperature.data()};
    double** savedWq = Cwq;
    Cwq = rows;
    F75Flag = 1;
    Freal(75) = 12.0;
    Equation = 3;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = Csource[c] = 0.0;
    momentumSources();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.0);
    temperature[1] = 20.0;
    momentumSources();
    auto r = [](double x) { return 0.9999726 * (1.0 - 9.297173e-6 * std::pow(std::fabs(x - 4.029325), 1.894816)); };
    EXPECT_NEAR(Csource[1], 1000.0 * Cvol[1] * (r(12.0) - r(20.0)), 1e-12);
    EXPECT_GT(Csource[1], 0.0);  // warmer water rises
    Cwq = savedWq;
    F75Flag = 0;
}

TEST_F(MomentumEquations, BlendingWithOldValuesWhereTheBedIsWider) {
    build(2, 1, 2);
    pressureSlope(-3.0);
    const int c = cell(0, 0, 1);
    Barea[Cbedcell[c]] = 2.0 * Faz[Csurfb[c]];  // a step in the bed under this column
    for (int k = 1; k <= NoCells; ++k) Cxvel_old[k] = 0.1;
    Fint(69, 4) = 1;
    momentumEquations(1);
    const double blended = Cxvel[c], plain = Cxvel[cell(1, 0, 1)];
    build(2, 1, 2);
    pressureSlope(-3.0);
    Barea[Cbedcell[c]] = 2.0 * Faz[Csurfb[c]];
    for (int k = 1; k <= NoCells; ++k) Cxvel_old[k] = 0.1;
    Fint(69, 4) = 1;
    Fint(291, 1) = 1;
    momentumEquations(1);
    EXPECT_NEAR(Cxvel[c], 0.5 * blended + 0.5 * 0.1, 1e-12);
    EXPECT_NEAR(Cxvel[cell(1, 0, 1)], plain, 1e-12);  // the ordinary column is left alone
}

TEST_F(MomentumEquations, SlideBlocksPressureVariantsRestored) {
    BoxGridShape s;
    s.nx1 = 2;
    s.nx2 = 2;
    s.ny = 2;
    s.nz = 2;
    build();
    grid_ = s;
    grid_.dz = 0.5;
    Freal(17) = 1.0;
    buildBoxGrid(grid_);
    Freal(17) = 1e-20;
    MomentumAssembled = 0;
    for (int f = 0; f <= NoSurfaces; ++f) Fflux[f] = 0.0;
    pressureSlope(-3.0);
    Fint(236, 1) = 1;
    Fint(114) = 3;
    Fint(69, 4) = 1;
    momentumEquations(1);
    EXPECT_EQ(Fint(114), 3);
    EXPECT_EQ(Fint(236, 1), 1);
    Fint(236, 1) = 0;
}

TEST_F(MomentumEquations, SedimentWeight) {
    build(1, 1, 2);
    std::vector<double> conc(NoCells + 1, 0.002);
    double* rows[1] = {conc.data()};
    double** saved = Cconc;
    Cconc = rows;
    Freal(11, 1) = 2.65;
    Freal(18) = 0.5;
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
    sedimentDensitySource();
    for (int c = 1; c <= NoCells; ++c)
        EXPECT_NEAR(Csource[c], -Cvol[c] * 1000.0 * 9.81 * 1.65 * 0.5 * 0.002, 1e-12);
    Cconc = saved;
}

// F 74 moves the serial transient term behind the relaxation; the chunked
// assembly always adds it first.
TEST_F(MomentumEquations, TransientOrderBySerialOrChunkedForm) {
    struct Run {
        int f206, f74;
        double u;
    };
    Run runs[] = {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {4, 1, 0}};
    for (Run& r : runs) {
        build();
        pressureSlope(-3.0);
        for (int c = 1; c <= NoCells; ++c) Cxvel_old[c] = 0.05;
        Freal(17) = 0.5;
        Fint(206) = r.f206;
        Fint(74) = r.f74;
        Gint(50, 9) = 1;
        Fint(69, 4) = 1;
        momentumEquations(1);
        r.u = Cxvel[cell(2, 1, 1)];
        Freal(17) = 1e-20;
    }
    EXPECT_NEAR(runs[0].u, runs[1].u, 1e-12);
    EXPECT_NEAR(runs[1].u, runs[3].u, 1e-12);
    EXPECT_GT(std::fabs(runs[2].u - runs[3].u), 1e-6);
}
